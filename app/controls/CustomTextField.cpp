/*
 * Blocks the context menu and answers key equivalents with a copy, whose outcome is ignored;
 * without a running application nothing is sent.
 */
#include "app/controls/CustomTextField.h"

#include "platform/ui/application.h"

namespace app {

void CustomTextField::rightMouseDown(const ui::Event& /*e*/) {}

bool CustomTextField::performKeyEquivalent(const ui::Event& /*e*/) {
  if (ui::Application::isRunning()) ui::Application::shared().sendAction("copy:", nullptr);
  return false;
}

}  // namespace app
