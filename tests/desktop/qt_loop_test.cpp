#include "platform/desktop/linux/qt_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

// Calls `onEvent` for every event of type User it receives.
class Receiver : public QObject {
 public:
  explicit Receiver(std::function<void()> onEvent) : onEvent_(std::move(onEvent)) {}
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    onEvent_();
    return true;
  }

 private:
  std::function<void()> onEvent_;
};

// Rests in Qt without the loop's bound at the outermost rest: only a wake-up or a Qt event ends
// that one. Nested rests keep their bounds.
class UnboundedWaiter : public linuxhost::LoopWaiter {
 public:
  explicit UnboundedWaiter(desktop::QtLoopWaiter& qt) : qt_(qt) {}
  void wait(double seconds) override {
    bool outermost = qt_.depth() == 0 && seconds > 0;
    qt_.wait(outermost ? std::numeric_limits<double>::infinity() : seconds);
  }
  void wake() override { qt_.wake(); }

 private:
  desktop::QtLoopWaiter& qt_;
};

class QtLoopTest : public DesktopTest {
 protected:
  void TearDown() override {
    loop().setWaiter(nullptr);
    DesktopTest::TearDown();
  }
  linuxhost::ThreadRunLoop& loop() { return host.threads().mainLoop(); }
  void stopMain() { host.threads().stopMain(); }

  desktop::QtLoopWaiter waiter;
  UnboundedWaiter unbounded{waiter};
  // Qt work of a test dies with it, not in a later test.
  QObject context;
};

TEST_F(QtLoopTest, QtTimersPostedEventsAndQueuedCallsRunWhileTheLoopIdles) {
  loop().setWaiter(&waiter);
  std::vector<std::string> log;
  Receiver receiver([&] {
    log.push_back("posted event");
    stopMain();
  });
  struct Case {
    const char* name;
    std::function<void()> send;
  };
  const Case cases[] = {
      {"timer",
       [&] {
         QTimer::singleShot(1, &context, [&] {
           log.push_back("timer");
           stopMain();
         });
       }},
      {"posted event", [&] { QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User)); }},
      {"queued call",
       [&] {
         QMetaObject::invokeMethod(
             &context,
             [&] {
               log.push_back("queued call");
               stopMain();
             },
             Qt::QueuedConnection);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.send();
    EXPECT_TRUE(runMainUntilStopped(host.threads()));
    EXPECT_EQ(log, std::vector<std::string>{c.name});
  }
}

TEST_F(QtLoopTest, MainQueueWorkFromAnotherThreadWakesTheRestInQt) {
  loop().setWaiter(&unbounded);
  for (bool beforeTheRest : {true, false}) {
    SCOPED_TRACE(beforeTheRest ? "posted before Qt rests" : "posted while Qt may rest");
    bool ran = false;
    std::thread sender;
    waiter.setBeforeWait([&] {
      if (sender.joinable() || ran) return;
      sender = std::thread([&] {
        os::DispatchQueue::main().async([&] {
          ran = true;
          stopMain();
        });
      });
      if (beforeTheRest) sender.join();
    });
    bool stopped = runMainUntilStopped(host.threads());
    if (sender.joinable()) sender.join();
    waiter.setBeforeWait(nullptr);
    EXPECT_TRUE(stopped) << "the wake-up was lost";
    EXPECT_TRUE(ran);
  }
}

TEST_F(QtLoopTest, AModalLoopStartedByAQtEventKeepsQtAndTheQueueGoingAndHoldsDefaultTimers) {
  // The rest that ran the modal loop must end when that loop does, with no other reason to.
  loop().setWaiter(&unbounded);
  std::vector<std::string> log;
  auto has = [&](const std::string& e) { return std::count(log.begin(), log.end(), e) > 0; };
  int deepest = 0;
  waiter.setBeforeWait([&] { deepest = std::max(deepest, waiter.depth() + 1); });

  // As a click opening an alert: the handler runs inside a rest.
  QTimer::singleShot(0, &context, [&] {
    os::RunLoop::main().add(os::Timer::make(0, false, [&](os::Timer&) { log.push_back("default"); }),
                            os::RunLoopMode::Default);
    os::performAfterDelay(0, [&] {
      log.push_back("delay");
      stopMain();
    });
    QTimer::singleShot(0, &context, [&] { log.push_back("qt"); });
    std::thread([&] { os::DispatchQueue::main().async([&] { log.push_back("queue"); }); }).join();
    os::RunLoop::main().add(os::Timer::make(0.01, false, [&](os::Timer&) { log.push_back("common"); }),
                            os::RunLoopMode::Common);
    host.threads().runNested(os::MainLoopState::Modal,
                             [&] { return has("qt") && has("queue") && has("common"); });
    log.push_back("modal over");
  });
  EXPECT_TRUE(runMainUntilStopped(host.threads()));

  ASSERT_EQ(log.size(), 6u);
  std::vector<std::string> inside(log.begin(), log.begin() + 3);
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{"common", "qt", "queue"}));
  EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()),
            (std::vector<std::string>{"modal over", "default", "delay"}));
  EXPECT_EQ(deepest, 2);
}

TEST_F(QtLoopTest, ARestEndsWhenItsBoundIsUpEvenWithNothingToHandle) {
  // The loop's only timer is what ends this run: the rest in Qt must give way at its due time.
  loop().setWaiter(&waiter);
  bool fired = false;
  os::RunLoop::main().add(os::Timer::make(0.02, false,
                                          [&](os::Timer&) {
                                            fired = true;
                                            stopMain();
                                          }),
                          os::RunLoopMode::Default);
  EXPECT_TRUE(runMainUntilStopped(host.threads()));
  EXPECT_TRUE(fired);
}

TEST_F(QtLoopTest, ObjectsDeletedLaterGoAtTheOutermostRestOnly) {
  loop().setWaiter(&waiter);
  // Asked outside any event handler: Qt alone would keep it, as its own loop never runs.
  QPointer<QObject> early = new QObject;
  early->deleteLater();
  os::RunLoop::main().add(os::Timer::make(0.01, false, [&](os::Timer&) { stopMain(); }),
                          os::RunLoopMode::Default);
  EXPECT_TRUE(runMainUntilStopped(host.threads()));
  EXPECT_TRUE(early.isNull());

  // Asked by a handler that then runs a modal loop: it lives until the handler returns.
  QPointer<QObject> fromHandler;
  bool aliveInNestedRest = false;
  QTimer::singleShot(0, &context, [&] {
    fromHandler = new QObject;
    fromHandler->deleteLater();
    bool nestedOver = false;
    QTimer::singleShot(0, &context, [&] {
      aliveInNestedRest = !fromHandler.isNull();
      nestedOver = true;
    });
    host.threads().runNested(os::MainLoopState::Modal, [&] { return nestedOver; });
    os::DispatchQueue::main().async([&] { stopMain(); });
  });
  EXPECT_TRUE(runMainUntilStopped(host.threads()));
  EXPECT_TRUE(aliveInNestedRest);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(fromHandler.isNull());
}

}  // namespace
}  // namespace desktoptest

namespace desktoptest {
namespace {

TEST_F(QtLoopTest, TheHookBeforeARestIsLeftOutWhenQtRanOnlyItsOwnHousekeeping) {
  int hooks = 0;
  waiter.setBeforeWait([&] { ++hooks; });
  // A rest that Qt's own timer ends at once, so no wait lasts its whole bound. (A timer of 0 ms
  // would be a queued call, which may reach the model.)
  auto briefRest = [&] {
    QTimer::singleShot(1, &context, [] {});
    waiter.wait(60);
  };
  Receiver receiver([] {});
  QWidget widget;
  struct Case {
    const char* name;
    std::function<void()> happen;  // before a rest that handles it
    double rest;
    bool hookAfter;
  };
  const Case cases[] = {
      {"a repaint", [&] { QCoreApplication::postEvent(&widget, new QEvent(QEvent::UpdateRequest)); }, 60,
       false},
      {"Qt's own timer (an animation's frame)", [&] { QTimer::singleShot(1, &context, [] {}); }, 60, false},
      {"an event that may reach the model",
       [&] { QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User)); }, 60, true},
      {"a wake-up (main-queue work)", [&] { waiter.wake(); }, 60, true},
      {"a rest that outlasted its bound (the loop's timers are due)", [] {}, 0.005, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    waiter.wait(0);  // a poll: the next rest runs the hook, and then starts clean
    briefRest();
    hooks = 0;
    c.happen();
    waiter.wait(c.rest);
    briefRest();
    EXPECT_EQ(hooks > 0, c.hookAfter);
  }
}

}  // namespace
}  // namespace desktoptest
