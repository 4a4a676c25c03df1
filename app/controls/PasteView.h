#pragma once
// A text view into which nothing can be pasted: a paste prints "user tries to paste" on the
// console and leaves the text as it is.
#include "platform/ui/text_view.h"

namespace app {

class PasteView : public ui::TextView {
 public:
  using ui::TextView::TextView;
  void paste(void* sender) override;
};

}  // namespace app
