#pragma once
// A text field that cannot be pasted into: no context menu (a right-button press does nothing)
// and every key equivalent sends "copy:" to the first responder, after which the key equivalent
// still goes on to the rest of the window (the result is false).
#include <cstdint>

#include "platform/ui/event.h"
#include "platform/ui/text_field.h"

namespace app {

class CustomTextField : public ui::TextField {
 public:
  using ui::TextField::TextField;
  static constexpr uint64_t commandKey = 0x100000;
  static constexpr uint64_t commandShiftKey = 0x120000;

  void rightMouseDown(const ui::Event& e) override;
  bool performKeyEquivalent(const ui::Event& e) override;
};

}  // namespace app
