#include "app/controls/ignoreMouseTextField.h"
