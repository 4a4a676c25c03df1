/*
 * Replaces paste without calling the base class, and logs only when a host is installed.
 */
#include "app/controls/PasteView.h"

#include "platform/os/host.h"

namespace app {

void PasteView::paste(void* /*sender*/) {
  if (os::Host::isInstalled()) os::Host::current().console().print("user tries to paste");
}

}  // namespace app
