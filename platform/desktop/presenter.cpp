#include "platform/desktop/presenter.h"

#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace desktop {

void Presenter::refresh() {
  // Rendering may let a widget's handler run model code that ends in another refresh.
  if (refreshing_) return;
  refreshing_ = true;
  std::vector<ui::Window*> windows;
  if (ui::Application::isRunning()) windows = ui::Application::shared().windows();
  renderer_.renderAll(windows);
  if (afterRefresh) afterRefresh();
  refreshing_ = false;
}

}  // namespace desktop
