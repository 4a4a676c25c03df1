#include "platform/desktop/presenter.h"

#include <QCoreApplication>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace desktop {

Presenter::~Presenter() { detach(); }

void Presenter::refresh() {
  // A click handled below may run model code that ends in another item; no re-entry meanwhile.
  if (refreshing_) return;
  refreshing_ = true;
  std::vector<ui::Window*> windows;
  if (ui::Application::isRunning()) windows = ui::Application::shared().windows();
  renderer_.retainOnly(windows);
  // Back to front, so the front window is raised last.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    QWidget* w = renderer_.render(**it);
    if ((*it)->isVisible()) w->raise();
  }
  refreshing_ = false;
}

void Presenter::attach(linuxhost::ThreadRunLoop& mainLoop) {
  detach();
  loop_ = &mainLoop;
  loop_->setAfterEachItem([this] { step(); });
}

void Presenter::detach() {
  os::stopAndForget(pump_);
  if (loop_) loop_->setAfterEachItem(nullptr);
  loop_ = nullptr;
}

void Presenter::pumpEvery(double seconds) {
  os::stopAndForget(pump_);
  if (!loop_ || !(seconds > 0)) return;
  pump_ = os::Timer::make(
      seconds, true, [this](os::Timer&) { step(); }, "desktop.pump");
  loop_->add(pump_, os::RunLoopMode::Common);
}

void Presenter::step() {
  refresh();
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace desktop
