#include "platform/desktop/linux/desktop.h"

#include <QtGui/qguiapplication_platform.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <utility>

#include "platform/desktop/style.h"
#include "platform/linux/sway_ipc.h"
#include "platform/os/runloop.h"
#include "platform/ui/window.h"

namespace desktop {

// Watches for the first of the presenter's windows, or a popup (the status menu), to be on the
// screen (exposed, so mapped), tells the host once and then stops watching.
class FirstWindowWatch : public QObject {
 public:
  FirstWindowWatch(QApplication& qt, Presenter& presenter, linuxhost::LinuxHost& host)
      : qt_(qt), presenter_(presenter), host_(host) {
    qt_.installEventFilter(this);
  }
  ~FirstWindowWatch() override { qt_.removeEventFilter(this); }
  FirstWindowWatch(const FirstWindowWatch&) = delete;
  FirstWindowWatch& operator=(const FirstWindowWatch&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Expose || done_) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !window->isExposed() || !ours(*window)) return false;
    done_ = true;
    qt_.removeEventFilter(this);
    // After the expose has been handled: the window's first paint comes before the held work.
    QMetaObject::invokeMethod(
        this, [this] { host_.firstWindowShown(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  // A model window's, or a menu the person opened: not the tray icon's own.
  bool ours(const QWindow& window) const {
    if (window.type() == Qt::Popup) return true;
    for (const auto& widget : presenter_.renderer().stackingOrder())
      if (widget && widget->windowHandle() == &window) return true;
    return false;
  }

  QApplication& qt_;
  Presenter& presenter_;
  linuxhost::LinuxHost& host_;
  bool done_ = false;
};

Desktop::Desktop(QApplication& qt, linuxhost::LinuxHost& host) : host_(host) {
  houseStyle().applyTo(qt);
  presenter_ = std::make_unique<Presenter>();
  input_ = std::make_unique<Input>(presenter_->renderer());
  tray_ = std::make_unique<Tray>(presenter_->renderer());
  // sway floats a new window at its output's middle and lets no client place one: its own
  // command puts the menu beside the icon.
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
    if (std::optional<linuxhost::SwayIpc> sway = linuxhost::SwayIpc::fromEnvironment())
      tray_->placeActiveMenu = [sway = *sway](const QRect& frame) {
        os::DispatchQueue::global().async(
            [sway, frame] { sway.moveFocusedFloat(getpid(), frame.x(), frame.y()); });
      };
  frames_ = ViewFrames::fromEnvironment();
  presenter_->afterRefresh = [this] {
    tray_->sync();
    if (frames_) frames_->write(presenter_->renderer(), trayIconOnScreen());
  };
  coverKeeper_ = std::make_unique<CoverKeeper>(*presenter_);
  loop_ = std::make_unique<HostLoop>(*presenter_);
  loop_->attach(host.threadExecutor().mainLoop());
  frontEnd_ = std::make_unique<DesktopFrontEnd>(*presenter_, host.executor());
  frontEnd_->heldModifiers = [] { return Input::heldModifierFlags(); };
  host.setFrontEnd(frontEnd_.get());
  firstWindow_ = std::make_unique<FirstWindowWatch>(qt, *presenter_, host);
  // An activation brings the windows in front even while the model thinks the program is there:
  // another application may have taken the keyboard meanwhile.
  host.workspace().setBringToFront([this] { raiseWindows(); });
  coverHold_ = std::make_unique<X11CoverHold>(
      *presenter_, [this] { raiseWindows(); },
      [&host] {
        const int front = host.workspace().frontProcess();
        return front != 0 && front != static_cast<int>(getpid());
      });
  // Some window managers (KWin) give a window opened over a cover the keyboard: the cover takes
  // it back.
  host.workspace().setWhenFrontLeaves([this] {
    if (coverShows()) coverHold_->takeBack();
  });
}

bool Desktop::coverShows() const {
  return !presenter_->renderer()
              .shownFromLevel(ui::windowLevelForKey(ui::WindowLevelKey::maximumWindow))
              .empty();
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

void Desktop::whenDisplayEnds(std::function<void(bool sessionGoesOn)> ended) {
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
  host_.workspace().setWhenFrontLeaves(nullptr);
  host_.workspace().setBringToFront(nullptr);
  firstWindow_.reset();
  host_.setFrontEnd(nullptr);
  frontEnd_.reset();
  presenter_->afterRefresh = nullptr;
  coverHold_.reset();
  coverKeeper_.reset();
  tray_.reset();
  input_.reset();
  loop_.reset();
  presenter_.reset();
}

}  // namespace desktop
