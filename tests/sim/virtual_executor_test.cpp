// The run-loop contract on the virtual clock: exact times, exact orders.
#include "platform/sim/virtual_executor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/runloop.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/alert.h"

namespace {

using os::DispatchQueue;
using os::MainLoopState;
using os::RunLoop;
using os::RunLoopMode;
using os::Timer;
using Kind = sim::VirtualExecutor::ContextKind;

class ExecutorTest : public ::testing::Test {
 protected:
  sim::SimHost host;
  // Bound to the host above it, which must stay declared first. Each test gets a new host, whose
  // clock starts at 0.
  sim::VirtualExecutor& ex = host.virtualExecutor();
};

TEST_F(ExecutorTest, OneSecondTimerFiresAtOneSecondAndNotBefore) {
  std::vector<double> fired;
  auto t = Timer::scheduled(1, false, [&](Timer&) { fired.push_back(ex.now()); });
  ex.advanceTo(0.999);
  EXPECT_TRUE(fired.empty());
  ex.advanceTo(1.0);
  EXPECT_EQ(fired, std::vector<double>{1.0});
  ex.advance(10);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_FALSE(t->isValid());
}

TEST_F(ExecutorTest, AnAdvanceRunsItsEndInstantToTheEndAndLeavesTheClockThere) {
  std::vector<std::pair<std::string, double>> seen;
  // Only the tick at 3 goes on to post. Its block arms a delay of zero, so three steps follow from
  // one another at the same instant, and advance(3) may not return before the last of them has
  // run.
  auto tick = Timer::scheduled(1, true, [&](Timer&) {
    seen.emplace_back("tick", ex.now());
    if (ex.now() < 3) return;
    DispatchQueue::main().async([&] {
      seen.emplace_back("posted", ex.now());
      os::performAfterDelay(0, [&] { seen.emplace_back("at once", ex.now()); });
    });
  });
  ex.advance(3);
  using Seen = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(seen, (Seen{{"tick", 1}, {"tick", 2}, {"tick", 3}, {"posted", 3}, {"at once", 3}}));
  EXPECT_EQ(ex.now(), 3);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double target : {2.0, nan, 3.0}) ex.advanceTo(target);  // behind now or NaN: now
  // Negative and NaN steps are ignored in the same way, without an error.
  ex.advance(-1);
  ex.advance(nan);
  ex.runUntilIdle();
  EXPECT_EQ(ex.now(), 3);
  EXPECT_TRUE(ex.errors().empty());
  // An infinite target is refused and not followed, as the repeating timer would give it no end.
  // Each of the two calls adds one error and leaves the clock at 3.
  ex.advanceTo(inf);
  ex.advance(inf);
  EXPECT_EQ(ex.now(), 3);
  ASSERT_EQ(ex.errors().size(), 2u);
  EXPECT_NE(ex.errors()[0].find("unending"), std::string::npos);
  EXPECT_EQ(seen.size(), 5u);  // nothing ran on any of them
  // The next tick is due at 4, so stopping just short of it adds no sixth entry.
  ex.advanceTo(3.999);
  EXPECT_EQ(seen.size(), 5u);
  tick->invalidate();
}

TEST_F(ExecutorTest, EqualDueTimesFireInArmingOrderAcrossRunLoops) {
  std::vector<std::string> order;
  auto a = Timer::scheduled(1, false, [&](Timer&) { order.push_back("main A"); });
  // Made now, armed only when its thread runs: after C.
  auto b = os::scheduledTimerOnNewThread(1, false, [&](Timer&) { order.push_back("worker B"); });
  auto c = Timer::make(1, false, [&](Timer&) { order.push_back("main C"); });
  // Adding the timer to a run loop is what arms it. B was made before C, yet its thread runs only
  // once the clock is advanced, so B is the last of the three armed for time 1.
  RunLoop::main().add(c, RunLoopMode::Common);
  ex.advance(1);
  EXPECT_EQ(order, (std::vector<std::string>{"main A", "main C", "worker B"}));
}

TEST_F(ExecutorTest, InvalidatedWorkerTimerNeverFires) {
  int fires = 0;
  // Stopped before its thread armed it.
  auto early = os::scheduledTimerOnNewThread(
      1, true, [&](Timer&) { ++fires; }, "early");
  early->invalidate();
  // Stopped from main at the very instant it falls due (the main timer was armed first).
  auto late = Timer::make(
      1, true, [&](Timer&) { ++fires; }, "late");
  // Both timers fall due at 1. This one is armed at once and the other only when its thread runs,
  // so this one fires first and stops the other in time.
  Timer::scheduled(1, false, [&](Timer&) { late->invalidate(); });
  // The thread holds its own reference to the timer. Its run loop returns once the timer is gone,
  // which is why no worker is left at the end.
  os::Thread::detachNewThread([late] {
    RunLoop::current().add(late, RunLoopMode::Common);
    RunLoop::current().run();
  });
  ex.advance(10);
  EXPECT_EQ(fires, 0);
  EXPECT_EQ(ex.liveTimerCount("early") + ex.liveTimerCount("late"), 0u);
  EXPECT_EQ(ex.workerCount(), 0u);
}

TEST_F(ExecutorTest, OneShotReArmedHundredTimesFiresOnceAfterTheLastArming) {
  std::vector<double> fired;
  os::TimerRef breakTimer;
  double lastArm = 0;
  // Each round stops the previous timer, arms a new one at the current time and moves on by 0.1.
  // The last arming is therefore at about 9.9, and its firing is due at about 2709.9.
  for (int i = 0; i < 100; ++i) {
    if (breakTimer) breakTimer->invalidate();
    breakTimer = os::scheduledTimerOnNewThread(
        2700, false, [&](Timer&) { fired.push_back(ex.now()); }, "break");
    ex.runUntilIdle();  // its thread arms it now
    lastArm = ex.now();
    EXPECT_EQ(ex.liveTimerCount("break"), 1u);
    ex.advance(0.1);
  }
  EXPECT_LT(lastArm, 10);
  // The timer armed one round earlier would have been due 0.1 before the last one, at about
  // lastArm + 2699.9. That nothing has fired by now shows that the 99 stopped timers stayed
  // stopped.
  ex.advanceTo(lastArm + 2699.999);
  EXPECT_TRUE(fired.empty());
  ex.advanceTo(lastArm + 2700);
  EXPECT_EQ(fired, std::vector<double>{lastArm + 2700});
  // Longer than the interval, so a timer that wrongly repeated would show up here.
  ex.advance(3000);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(ex.liveTimerCount("break"), 0u);
  EXPECT_EQ(ex.workerCount(), 0u);
}

TEST_F(ExecutorTest, ModalAlertRunsQueueAndCommonTimersButHoldsPerformAfterDelay) {
  std::vector<double> performed, ticksInAlert, ticksAfter;
  int commonInAlert = 0;
  bool inAlert = false;
  // Due at 3, while the alert is up. It waits for the default mode and so runs at 12, when the
  // alert has returned.
  os::performAfterDelay(3, [&] { performed.push_back(ex.now()); });
  auto tick = os::scheduledTimerOnNewThread(5, true, [&](Timer&) {
    // The flag is read when the block runs on the main queue, not when the worker's timer fires,
    // so a tick is filed under the state the main loop is in at that moment.
    DispatchQueue::main().async([&] { (inAlert ? ticksInAlert : ticksAfter).push_back(ex.now()); });
  });
  // The flag adds 1 or 0, so only firings during the alert are counted: one a second from 1 to 12.
  auto common = Timer::make(1, true, [&](Timer&) { commonInAlert += inAlert; });
  RunLoop::main().add(common, RunLoopMode::Common);
  MainLoopState stateInside = MainLoopState::Default;
  // Runs while runModal is waiting. Its own advance moves the clock from 0 to 12 with the main
  // loop in the Modal state, and its result, 1, picks the second button, counting from 0.
  host.queueAlertResponder([&](ui::Alert&) {
    stateInside = ex.mainLoopState();
    host.advance(12);
    return 1;
  });
  int response = 0;
  DispatchQueue::main().async([&] {
    ui::Alert alert;
    alert.messageText = "Take a break?";
    alert.addButton("Now");
    alert.addButton("Later");
    inAlert = true;
    response = alert.runModal();
    inAlert = false;
  });

  ex.advance(5);  // the inner advance goes past this target: the outer one just ends

  EXPECT_EQ(response, ui::ModalResponse::secondButtonReturn);
  EXPECT_EQ(stateInside, MainLoopState::Modal);
  EXPECT_EQ(ex.mainLoopState(), MainLoopState::Default);
  EXPECT_EQ(ticksInAlert, (std::vector<double>{5, 10}));
  EXPECT_EQ(commonInAlert, 12);
  EXPECT_EQ(performed, std::vector<double>{12});  // once, as soon as the alert returned
  EXPECT_EQ(ex.now(), 12);
  // From 12 to 22 the five-second grid has two points, 15 and 20, now with the alert closed.
  ex.advance(10);
  EXPECT_EQ(performed.size(), 1u);
  EXPECT_EQ(ticksAfter, (std::vector<double>{15, 20}));
  tick->invalidate();
  common->invalidate();
}

// Never inline and first in, first out are in the shared contract; here the exact interleaving.
TEST_F(ExecutorTest, ContextsInterleaveInPostOrder) {
  // All contexts share one order. The four blocks are queued before any of them runs. The global
  // one runs second and posts "end action" behind the other two; the fourth posts its own block
  // after that, so that one comes last.
  std::vector<std::string> order;
  DispatchQueue::main().async([&] {
    order.push_back("label");
    EXPECT_TRUE(os::Thread::isMainThread());
  });
  DispatchQueue::global().async([&] {
    EXPECT_FALSE(os::Thread::isMainThread());
    EXPECT_EQ(ex.currentContextKind(), Kind::Global);
    DispatchQueue::main().async([&] { order.push_back("end action"); });
  });
  DispatchQueue::network().async([&] {
    EXPECT_EQ(ex.currentContextKind(), Kind::Network);
    order.push_back("network");
  });
  DispatchQueue::main().async([&] {
    order.push_back("second");
    DispatchQueue::main().async([&] { order.push_back("posted from main"); });
    order.push_back("second, still");
  });
  ex.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"label", "network", "second", "second, still", "end action",
                                             "posted from main"}));
  EXPECT_EQ(ex.now(), 0);
}

// Default-mode main timers wait in both held states; their grid stays, points missed are skipped.
class HeldBackTest : public ExecutorTest, public ::testing::WithParamInterface<MainLoopState> {};

TEST_P(HeldBackTest, RepeatingTimerKeepsItsGridAcrossAHeldBackPeriod) {
  // Armed at 0.5, the grid is 1.5, 2.5, 3.5, 4.5, 5.5. Main is held from 2.0 to 4.25 and misses
  // 2.5 and 3.5. The two become one late firing at 4.25, and the next is at 4.5 and not at 5.25,
  // since the late firing doesn't move the grid.
  std::vector<double> mainFires, workerFires;
  ex.advanceTo(0.5);
  auto t = Timer::scheduled(1, true, [&](Timer&) { mainFires.push_back(ex.now()); });
  auto w = os::scheduledTimerOnNewThread(1, true, [&](Timer&) { workerFires.push_back(ex.now()); });
  ex.advanceTo(2.0);
  ex.pushMainState(GetParam());
  ex.advanceTo(4.25);
  ex.popMainState();
  // Runs the one overdue firing at the moment of release, without moving the clock.
  ex.runUntilIdle();
  ex.advanceTo(5.5);
  EXPECT_EQ(mainFires, (std::vector<double>{1.5, 4.25, 4.5, 5.5}));
  EXPECT_EQ(workerFires, (std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5}));  // workers ignore main's state
  t->invalidate();
  w->invalidate();
}

INSTANTIATE_TEST_SUITE_P(States, HeldBackTest,
                         ::testing::Values(MainLoopState::Modal, MainLoopState::Tracking));

TEST_F(ExecutorTest, ATimerIsNotFiredAgainInsideItsOwnFiring) {
  std::vector<double> fired;
  // The first firing, at 1, moves the clock to 4 while it is still running. The points 2, 3 and 4
  // pass in that time and are dropped, so the next firings are at 5 and 6.
  auto t = Timer::make(1, true, [&](Timer&) {
    fired.push_back(ex.now());
    if (fired.size() == 1) ex.advance(3);  // e.g. an alert answered after a while
  });
  RunLoop::main().add(t, RunLoopMode::Common);
  ex.advanceTo(6);
  EXPECT_EQ(fired, (std::vector<double>{1, 5, 6}));
  t->invalidate();
}

TEST_F(ExecutorTest, RunNestedRunsOnlyTheCurrentInstant) {
  int fired = 0, queued = 0;
  // One timer is due at once and the other at 1. The last check expects a single firing, because
  // runUntilIdle works off the current instant and doesn't advance to the second.
  Timer::scheduled(0, false, [&](Timer&) { ++fired; });
  Timer::scheduled(1, false, [&](Timer&) { ++fired; });
  DispatchQueue::main().async([&] { ++queued; });
  // done() never turns true: it returns once the instant has nothing more to run.
  ex.runNested(MainLoopState::Modal, [] { return false; });
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(fired, 0);  // a default-mode timer waits while Modal, even at its due time
  EXPECT_EQ(ex.now(), 0);
  // The state that runNested was given lasts only as long as the call.
  EXPECT_EQ(ex.mainLoopState(), MainLoopState::Default);
  ex.runUntilIdle();
  EXPECT_EQ(fired, 1);
}

TEST_F(ExecutorTest, ResetDropsWorkTimersAndWorkersButKeepsTheClock) {
  int runs = 0;
  ex.advance(7);
  Timer::scheduled(
      1, true, [&](Timer&) { ++runs; }, "tick");
  os::scheduledTimerOnNewThread(
      1, true, [&](Timer&) { ++runs; }, "tick");
  // Lets the worker's thread run and arm its timer; without this only the main timer would be
  // counted as live.
  ex.runUntilIdle();
  // Started after the queue was worked off, so this thread is counted as a worker but hasn't run
  // yet. The reset must drop it before its first step.
  os::Thread::detachNewThread([&] { ++runs; });
  DispatchQueue::main().async([&] { ++runs; });
  os::performAfterDelay(2, [&] { ++runs; });
  EXPECT_EQ(ex.liveTimerCount("tick"), 2u);
  EXPECT_EQ(ex.workerCount(), 2u);
  ex.reset();
  EXPECT_EQ(ex.now(), 7);
  EXPECT_EQ(ex.liveTimerCount("tick"), 0u);
  EXPECT_EQ(ex.workerCount(), 0u);
  // Goes far past each due time above, so anything that outlived the reset would raise the count.
  ex.advance(100);
  EXPECT_EQ(runs, 0);
}

TEST_F(ExecutorTest, LivelockIsReportedAndStopsTheMachine) {
  // Declared before it is assigned, so that the lambda can refer to itself. Each run posts the
  // next one at the same instant, which therefore never runs out of work.
  std::function<void()> again;
  again = [&] { DispatchQueue::main().async(again); };
  DispatchQueue::main().async(again);
  ex.advance(1);
  ASSERT_EQ(ex.errors().size(), 1u);
  EXPECT_NE(ex.errors()[0].find("livelock"), std::string::npos);
  EXPECT_TRUE(ex.halted());
  EXPECT_EQ(ex.now(), 0);  // the clock stays at the livelock's instant
  // The error also goes to the host's event log, as its latest entry.
  EXPECT_EQ(host.events().back()["event"], "error");
  // A reset lifts the halt as well as dropping the work.
  ex.reset();
  EXPECT_FALSE(ex.halted());
}

TEST_F(ExecutorTest, AfterEachItemHookSeesEveryItemAndFiring) {
  int seen = 0;
  ex.setAfterEachItem([&] { ++seen; });
  DispatchQueue::main().async([] {});
  DispatchQueue::global().async([] {});
  Timer::scheduled(1, true, [](Timer&) {});
  ex.advance(3);
  // Two queued blocks and the firings at 1, 2 and 3.
  EXPECT_EQ(seen, 2 + 3);
  // The hook refers to a local variable and the executor belongs to the fixture, which outlives
  // the test body, so the hook is taken off before the variable goes.
  ex.setAfterEachItem(nullptr);
}

}  // namespace
