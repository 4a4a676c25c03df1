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

std::optional<std::pair<std::string_view, std::string_view>> screenState() {
  if (!ui::Application::isRunning()) return std::nullopt;
  return std::make_pair(std::string_view(caseName(currentState)), std::string_view(caseName(currentAction)));
}

}  // namespace app
