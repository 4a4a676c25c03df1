#include "platform/desktop/presenter.h"

#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace desktop {

Presenter::~Presenter() { detach(); }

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

void Presenter::attach(linuxhost::ThreadRunLoop& mainLoop) {
  detach();
  loop_ = &mainLoop;
  loop_->setAfterEachItem([this] { refresh(); });
  if (!waiter_) {
    waiter_ = std::make_unique<QtLoopWaiter>();
    waiter_->setBeforeWait([this] { refresh(); });
  }
  loop_->setWaiter(waiter_.get());
}

void Presenter::detach() {
  if (!loop_) return;
  loop_->setWaiter(nullptr);
  loop_->setAfterEachItem(nullptr);
  loop_ = nullptr;
}

}  // namespace desktop
