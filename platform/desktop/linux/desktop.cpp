#include "platform/desktop/linux/desktop.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <utility>

#include "platform/desktop/style.h"

namespace desktop {

Desktop::Desktop(QApplication& qt, linuxhost::LinuxHost& host) : host_(host) {
  houseStyle().applyTo(qt);
  presenter_ = std::make_unique<Presenter>();
  input_ = std::make_unique<Input>(presenter_->renderer());
  tray_ = std::make_unique<Tray>(presenter_->renderer());
  frames_ = ViewFrames::fromEnvironment();
  presenter_->afterRefresh = [this] {
    tray_->sync();
    if (frames_) frames_->write(presenter_->renderer(), trayIconOnScreen());
  };
  loop_ = std::make_unique<HostLoop>(*presenter_);
  loop_->attach(host.threadExecutor().mainLoop());
  frontEnd_ = std::make_unique<DesktopFrontEnd>(*presenter_, host.executor());
  frontEnd_->heldModifiers = [] { return Input::heldModifierFlags(); };
  host.setFrontEnd(frontEnd_.get());
  // An activation brings the windows in front even while the model thinks the program is there:
  // another application may have taken the keyboard meanwhile.
  host.workspace().setBringToFront([this] { raiseWindows(); });
}

int Desktop::raiseWindows() {
  presenter_->refresh();
  QWidget* top = nullptr;
  int raised = 0;
  for (const auto& widget : presenter_->renderer().stackingOrder()) {
    if (!widget || !widget->isVisible()) continue;
    widget->raise();
    top = widget;
    ++raised;
  }
  if (top) top->activateWindow();
  return raised;
}

void Desktop::whenDisplayEnds(std::function<void()> ended) {
  displayEnd_.reset();
  displayEnd_ = std::make_unique<DisplayEndWatch>(std::move(ended));
}

QRect Desktop::trayIconOnScreen() const {
  const QSystemTrayIcon& icon = tray_->icon();
  const QRect r = icon.isVisible() ? icon.geometry() : QRect();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double k = screen ? screen->devicePixelRatio() : 1.0;
  return QRect(qRound(r.x() * k), qRound(r.y() * k), qRound(r.width() * k), qRound(r.height() * k));
}

Desktop::~Desktop() {
  displayEnd_.reset();
  host_.workspace().setBringToFront(nullptr);
  host_.setFrontEnd(nullptr);
  frontEnd_.reset();
  presenter_->afterRefresh = nullptr;
  tray_.reset();
  input_.reset();
  loop_.reset();
  presenter_.reset();
}

}  // namespace desktop
