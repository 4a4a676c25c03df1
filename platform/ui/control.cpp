/*
 * Keeps a control's enabled state, font and alignment, and sends its action: a callable wins, and
 * a name is used only while an application is running.
 */
#include "platform/ui/control.h"

#include "platform/os/runloop.h"
#include "platform/ui/application.h"

namespace ui {

void Control::setEnabled(bool enabled) {
  os::assertMainThread("Control::setEnabled");
  enabled_ = enabled;
}

bool Control::sendAction() {
  auto keep = weakSelf().lock();  // the action may drop the last owner of this control
  if (action_) {
    // Runs a copy, so an action that replaces itself through setAction is not destroyed mid-call.
    Action a = action_;
    a(*this);
    return true;
  }
  if (!actionName_.empty() && Application::isRunning())
    return Application::shared().sendAction(actionName_, static_cast<Control*>(this));
  return false;
}

void Control::setFont(Font f) {
  os::assertMainThread("Control::setFont");
  font_ = std::move(f);
}

void Control::setAlignment(TextAlignment a) {
  os::assertMainThread("Control::setAlignment");
  alignment_ = a;
}

}  // namespace ui
