#pragma once
// A password field: an editable text field that shows a bullet per character and refuses copy
// and cut (text_field.h).
#include "platform/ui/text_field.h"

namespace ui {

class SecureTextField : public TextField {
 public:
  SecureTextField() {
    setSecure(true);
    setEditable(true);
    setSelectable(true);
    setBordered(true);
  }
};

}  // namespace ui
