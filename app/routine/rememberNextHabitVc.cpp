#include "app/routine/rememberNextHabitVc.h"

#include <memory>

namespace app {

void rememberNextHabitVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("rememberNextHabitVc");
  setView(std::move(root));
}

}  // namespace app
