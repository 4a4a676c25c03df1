#pragma once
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
