#pragma once
// The content of a cover window (scene "blankController"): the product's name (`appName`) in
// the label `lblTitle`, centred in a root view named "blankController". Made anew for every
// cover window.
#include <memory>

#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"

namespace app {

class blankController : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<ui::TextField> lblTitle;
};

}  // namespace app
