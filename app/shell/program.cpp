#include "app/shell/program.h"

#include <memory>

#include "app/shared/state.h"

namespace app {

namespace {
// Stands in until the application's own delegate arrives.
class EmptyDelegate : public ui::ApplicationDelegate {};
}  // namespace

ui::Program quorvelProgram() {
  ui::Program p;
  p.resetState = resetProgramState;
  p.makeDelegate = [] { return std::make_shared<EmptyDelegate>(); };
  return p;
}

}  // namespace app
