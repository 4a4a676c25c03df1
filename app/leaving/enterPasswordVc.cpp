#include "app/leaving/enterPasswordVc.h"

#include <memory>

#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {

void enterPasswordVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("enterPasswordVc");
  setView(std::move(root));
}

bool passwordGateCovers(ui::ViewController& host) {
  if (!os::Host::isInstalled() || !os::Host::current().defaults().has(kUserdefaultsAppPassword)) return false;
  const auto& gate = screenControllers().enterPasswordVcObj.value;
  return gate && gate->isViewLoaded() && host.isViewLoaded() &&
         gate->view()->superview() == host.view().get();
}

}  // namespace app
