#include "app/shell/program.h"

#include <memory>

#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"

namespace app {

ui::Program quorvelProgram() {
  ui::Program p;
  p.resetState = resetProgramState;
  p.makeDelegate = [] { return std::make_shared<AppDelegate>(); };
  return p;
}

void openPreferences() {
  if (!ui::Application::isRunning()) return;
  if (auto* delegate = dynamic_cast<AppDelegate*>(ui::Application::shared().delegate()))
    delegate->menuItem_Preferences();
}

std::optional<std::pair<std::string_view, std::string_view>> screenState() {
  if (!ui::Application::isRunning()) return std::nullopt;
  return std::make_pair(std::string_view(caseName(currentState)), std::string_view(caseName(currentAction)));
}

}  // namespace app
