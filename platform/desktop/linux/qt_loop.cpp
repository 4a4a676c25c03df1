#include "platform/desktop/linux/qt_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <climits>
#include <cmath>

namespace desktop {

namespace {

// Counts a wait for as long as it runs, thrown-through included.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int& depth_;
};

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stops a wait's bound when the wait ends, thrown-through included, so it wakes no later wait.
class BoundScope {
 public:
  explicit BoundScope(QTimer* bound) : bound_(bound) {}
  ~BoundScope() {
    if (bound_) bound_->stop();
  }
  BoundScope(const BoundScope&) = delete;
  BoundScope& operator=(const BoundScope&) = delete;

 private:
  QTimer* bound_;
};

// Marks what Qt handles that may reach model code: anything but its own housekeeping.
class EventWatch : public QObject {
 public:
  explicit EventWatch(bool& stirred) : stirred_(stirred) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint:
      case QEvent::UpdateRequest:
      case QEvent::UpdateLater:
      case QEvent::LayoutRequest:
      case QEvent::DeferredDelete:
      case QEvent::Polish:
      case QEvent::PolishRequest:
      case QEvent::ChildAdded:
      case QEvent::ChildPolished:
      case QEvent::ChildRemoved:
      case QEvent::Timer:
        break;
      default:
        stirred_ = true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool& stirred_;
};

}  // namespace

QtLoopWaiter::QtLoopWaiter() { useQt(); }

QtLoopWaiter::~QtLoopWaiter() { QObject::disconnect(appGone_); }

bool QtLoopWaiter::useQt() {
  QCoreApplication* app = QCoreApplication::instance();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!app) return false;
  if (!dispatcher_) {
    // Made before the application, or the application is another one now.
    dispatcher_ = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher_) return false;
    QObject::disconnect(appGone_);
    // The dispatcher goes with the application; later wake-ups must not reach it.
    appGone_ = QObject::connect(app, &QObject::destroyed, [this] {
      bounds_.clear();
      std::lock_guard<std::mutex> gone(mutex_);
      dispatcher_ = nullptr;
    });
    watch_ = std::make_unique<EventWatch>(stirred_);
    app->installEventFilter(watch_.get());
  }
  // A wake-up that came while Qt was not there yet.
  if (wakeSet_) dispatcher_->wakeUp();
  wakeSet_ = false;
  return true;
}

void QtLoopWaiter::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  wokenSinceWait_ = true;
  if (dispatcher_) {
    // Qt's wake-up is sticky: a wait that has not begun yet returns at once.
    dispatcher_->wakeUp();
    return;
  }
  wakeSet_ = true;
  woken_.notify_all();
}

void QtLoopWaiter::wait(double seconds) {
  bool woken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken = wokenSinceWait_;
    wokenSinceWait_ = false;
  }
  if (stirred_ || woken || (!loopFollowsItsWork_ && steadySeconds() >= boundEnd_)) {
    if (beforeWait_) beforeWait_();
    // After the hook: what its own work made Qt handle is not news.
    stirred_ = false;
  }
  boundEnd_ = seconds > 0 ? steadySeconds() + seconds : 0;
  if (!useQt()) {
    restWithoutQt(seconds);
    return;
  }
  DepthScope scope(depth_);
  if (depth_ == 1) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (!(seconds > 0)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QTimer* bound = nullptr;
  if (std::isfinite(seconds)) {
    while (bounds_.size() < static_cast<size_t>(depth_)) {
      auto made = std::make_unique<QTimer>();
      made->setTimerType(Qt::PreciseTimer);
      made->setSingleShot(true);
      bounds_.push_back(std::move(made));
    }
    bound = bounds_[static_cast<size_t>(depth_ - 1)].get();
    // Rounded up: waking a little early would only come back to wait the rest of a millisecond.
    bound->start(static_cast<int>(std::min(std::ceil(seconds * 1000), static_cast<double>(INT_MAX))));
  }
  BoundScope stopAfter(bound);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtLoopWaiter::restWithoutQt(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (seconds > 0) {
    auto until = [this] { return wakeSet_; };
    if (std::isfinite(seconds)) {
      woken_.wait_for(lock, std::chrono::duration<double>(seconds), until);
    } else {
      woken_.wait(lock, until);
    }
  }
  wakeSet_ = false;
}

}  // namespace desktop
