/*
 * Turns window events, activation changes and screen removals into one delayed check of the
 * covers. The check compares what the covers hold now with what they were last seen to hold, and
 * on a loss hides them and has the presenter refresh. The remembered holds are replaced only while
 * nothing is lost, so a put-up that must wait can still find its reason later.
 */
#include "platform/desktop/linux/cover_keeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "platform/ui/window.h"

namespace desktop {
namespace {

// Long enough for the compositor's own burst of changes to settle, short enough to be back
// within a second.
constexpr int kSettleMs = 250;
constexpr qint64 kAtMostEveryMs = 1000;

}  // namespace

CoverKeeper::CoverKeeper(Presenter& presenter) : presenter_(presenter) {
  // Elsewhere nothing is connected, so the timer never starts.
  if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) return;
  debounce_.setSingleShot(true);
  debounce_.setInterval(kSettleMs);
  connect(&debounce_, &QTimer::timeout, this, [this] { check(); });
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { soon(); });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { soon(); });
  qGuiApp->installEventFilter(this);
}

std::vector<QWidget*> CoverKeeper::covers() const {
  const int cover = ui::windowLevelForKey(ui::WindowLevelKey::maximumWindow);
  std::vector<QWidget*> out;
  for (const auto& widget : presenter_.renderer().stackingOrder()) {
    if (!widget || !widget->isVisible()) continue;
    const ui::Window* window = presenter_.renderer().windowFor(widget);
    if (window && window->levelValue() >= cover) out.push_back(widget);
  }
  return out;
}

bool CoverKeeper::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::ScreenChangeInternal:
    case QEvent::WindowDeactivate:
      if (watched->isWidgetType() || watched->isWindowType()) soon();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void CoverKeeper::soon() {
  // A running timer is not restarted: a steady stream of events cannot push the check back.
  if (!puttingUp_ && !debounce_.isActive()) debounce_.start();
}

// A hold counts as lost only if an earlier call saw it, so a cover still being mapped is no loss.
bool CoverKeeper::coverLost() {
  const std::vector<QWidget*> shown = covers();
  bool lost = false;
  if (QGuiApplication::applicationState() == Qt::ApplicationActive)
    hadActivation_ = !shown.empty();
  else
    lost = hadActivation_;
  std::vector<const QWidget*> placed;
  for (QWidget* widget : shown) {
    QWindow* window = widget->windowHandle();
    QScreen* screen = window ? window->screen() : nullptr;
    // The frame must also touch the window's screen: a cover full screen on another output is not
    // in place.
    if (window && window->isExposed() && (window->windowStates() & Qt::WindowFullScreen) && screen &&
        screen->geometry().intersects(widget->geometry()))
      placed.push_back(widget);
    else if (std::find(placed_.begin(), placed_.end(), widget) != placed_.end())
      lost = true;
  }
  // A loss is kept until the covers are put up again, however late that comes.
  if (!lost) placed_ = std::move(placed);
  if (shown.empty()) hadActivation_ = false;
  return lost;
}

void CoverKeeper::check() {
  if (!coverLost()) return;
  if (lastPutUp_.isValid() && lastPutUp_.elapsed() < kAtMostEveryMs) {
    // With 400 ms gone since the last put-up, it looks again in 600 ms.
    debounce_.start(static_cast<int>(kAtMostEveryMs - lastPutUp_.elapsed()));
    return;
  }
  lastPutUp_.start();
  // Forgotten before hiding, or the next check would take covers not yet back in place for a new
  // loss.
  hadActivation_ = false;
  placed_.clear();
  std::fprintf(stderr, "quorvel: a covering screen lost its place on its output: put up again\n");
  puttingUp_ = true;
  // Unmapped here, mapped again by the renderer, which sees the model still showing them.
  for (QWidget* widget : covers()) widget->hide();
  presenter_.refresh();
  puttingUp_ = false;
  // Events during the put-up were ignored by soon(), so the check that notes the new holds is
  // started here.
  debounce_.start();
}

}  // namespace desktop
