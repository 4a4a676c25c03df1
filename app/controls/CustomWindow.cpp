#include "app/controls/CustomWindow.h"
