#include "app/shell/program.h"

#include <memory>

#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/ui/backend.h"

namespace app {

ui::Program quorvelProgram() {
  ui::Program p;
  p.resetState = resetProgramState;
  p.makeDelegate = [] { return std::make_shared<AppDelegate>(); };
  return p;
}

void answerSecondStart() {
  if (!ui::Application::isRunning()) return;
  auto* delegate = dynamic_cast<AppDelegate*>(ui::Application::shared().delegate());
  if (!delegate) return;
  if (!isAppEnable && !ui::backend().statusItemsShow())
    delegate->menuItem_Reactivate();
  else
    delegate->menuItem_Preferences();
}

std::optional<std::pair<std::string_view, std::string_view>> screenState() {
  if (!ui::Application::isRunning()) return std::nullopt;
  return std::make_pair(std::string_view(caseName(currentState)), std::string_view(caseName(currentAction)));
}

}  // namespace app
