/*
 * Looks for a gate by name among a view's direct subviews, to remove it or report it.
 */
#include "app/controls/password_gate.h"

#include "app/shared/password_store.h"

namespace app {

void takeDownPasswordGate(ui::View& host) {
  // A copy of the list, so removing a subview does not disturb the loop.
  const auto subviews = host.subviews();
  for (const auto& subview : subviews)
    if (subview->identifier() == kPasswordGateViewName) subview->removeFromSuperview();
}

bool passwordGateCovers(ui::ViewController& host) {
  if (!isPasswordSet() || !host.isViewLoaded()) return false;
  for (const auto& subview : host.view()->subviews())
    if (subview->identifier() == kPasswordGateViewName) return true;
  return false;
}

}  // namespace app
