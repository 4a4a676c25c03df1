#pragma once
// A text field that handles the editing shortcuts itself. On a key down whose modifier flags,
// with the low 16 bits cleared, are exactly Command: x cut, c copy, v paste, z undo, a select
// all; exactly Command-Shift: Z redo. The action goes up the responder chain from the first
// responder with the field as sender; when nothing handles it, or any other modifier is held
// (Caps Lock too), the key equivalent is the base class's.
#include <cstdint>

#include "platform/ui/event.h"
#include "platform/ui/text_field.h"

namespace app {

class Editing : public ui::TextField {
 public:
  using ui::TextField::TextField;
  static constexpr uint64_t commandKey = 0x100000;
  static constexpr uint64_t commandShiftKey = 0x120000;

  bool performKeyEquivalent(const ui::Event& e) override;
};

}  // namespace app
