// The guarded main-queue timer on the virtual clock: exact times, and the gap between a firing on
// the timer's thread and its turn on the main queue.
#include "platform/os/main_queue_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_host.h"
#include "platform/sim/virtual_executor.h"

namespace {

using os::MainQueueTimer;
using Runs = os::MainQueueTimer::Runs;
using Kind = sim::VirtualExecutor::ContextKind;

class MainQueueTimerTest : public ::testing::Test {
 protected:
  sim::SimHost host;
  sim::VirtualExecutor& ex = host.virtualExecutor();
  std::vector<double> runs;
  // Records the instant of each run, and that it ran on the main queue.
  MainQueueTimer::Work record() {
    return [this] {
      EXPECT_EQ(ex.currentContextKind(), Kind::Main);
      runs.push_back(ex.now());
    };
  }
};

TEST_F(MainQueueTimerTest, WorkRunsOnTheMainQueueAtEachIntervalAndNotBefore) {
  struct Case {
    Runs where;
    bool repeats;
    std::vector<double> runs;
  };
  const Case cases[] = {
      {Runs::onOwnThread, false, {2}},
      {Runs::onOwnThread, true, {2, 4, 6}},
      {Runs::onMainRunLoop, false, {2}},
      {Runs::onMainRunLoop, true, {2, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where == Runs::onOwnThread ? "own thread" : "main run loop") +
                 (c.repeats ? ", repeating" : ", one-shot"));
    runs.clear();
    const double start = ex.now();
    MainQueueTimer timer("timer", c.where);
    timer.start(2, c.repeats, [this, start] { runs.push_back(ex.now() - start); });
    EXPECT_TRUE(timer.isArmed());
    ex.advance(1.999);
    EXPECT_TRUE(runs.empty());
    ex.advanceTo(start + 6);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(timer.isArmed(), c.repeats);
    EXPECT_EQ(ex.liveTimerCount("timer"), c.repeats ? 1u : 0u);
    timer.stop();
    EXPECT_FALSE(timer.isArmed());
    ex.advance(10);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(ex.liveTimerCount("timer"), 0u);
    EXPECT_EQ(ex.workerCount(), 0u);
  }
}

TEST_F(MainQueueTimerTest, NoFiringOfAnEarlierArmingRunsAfterAStopOrAReplacement) {
  // What the main queue does while the firing at 1 s is already on its way to it, or before the
  // timer's thread has armed it at all.
  enum class When { inFlight, beforeItsThreadArmed };
  struct Case {
    const char* name;
    When when;
    void (*act)(std::unique_ptr<MainQueueTimer>&, const MainQueueTimer::Work&);
    std::vector<double> runs;
  };
  auto stop = [](std::unique_ptr<MainQueueTimer>& t, const MainQueueTimer::Work&) { t->stop(); };
  auto destroy = [](std::unique_ptr<MainQueueTimer>& t, const MainQueueTimer::Work&) { t.reset(); };
  auto rearm = [](std::unique_ptr<MainQueueTimer>& t, const MainQueueTimer::Work&) { t->rearm(); };
  auto startAgain = [](std::unique_ptr<MainQueueTimer>& t, const MainQueueTimer::Work& work) {
    t->start(3, false, work);
  };
  const Case cases[] = {
      {"stop", When::inFlight, stop, {}},
      {"destroy", When::inFlight, destroy, {}},
      {"rearm", When::inFlight, rearm, {2}},
      {"start", When::inFlight, startAgain, {4}},
      {"stop", When::beforeItsThreadArmed, stop, {}},
      {"rearm", When::beforeItsThreadArmed, rearm, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.when == When::inFlight ? " in flight" : " before arming"));
    ex.reset();
    runs.clear();
    const double start = ex.now();
    const MainQueueTimer::Work work = [this, start] { runs.push_back(ex.now() - start); };
    auto timer = std::make_unique<MainQueueTimer>("timer");
    timer->start(1, false, work);
    bool acted = false;  // outlives the hook, which runs until the advance ends
    if (c.when == When::beforeItsThreadArmed) {
      c.act(timer, work);
    } else {
      // The first item at 1 s is the firing on the timer's thread; its post waits behind it.
      ex.setAfterEachItem([&] {
        if (acted || ex.now() < start + 1) return;
        acted = true;
        c.act(timer, work);
      });
    }
    ex.advanceTo(start + 10);
    ex.setAfterEachItem(nullptr);
    EXPECT_EQ(runs, c.runs);
    EXPECT_FALSE(timer && timer->isArmed());
    EXPECT_EQ(ex.workerCount(), 0u);
  }
}

TEST_F(MainQueueTimerTest, PostedWorkBelongsToTheArmingItWasPostedIn) {
  std::vector<std::string> ran;
  MainQueueTimer timer("timer");
  auto post = [&](const char* name) { timer.post([&ran, name] { ran.emplace_back(name); }); };
  post("dropped by the first start");
  timer.start(5, false, [] {});
  post("of the first arming");
  ex.runUntilIdle();
  post("dropped by a stop");
  timer.stop();
  post("after the stop");
  ex.runUntilIdle();
  post("dropped by a rearm");
  timer.rearm();
  post("after the rearm");
  ex.advance(10);
  EXPECT_EQ(ran, (std::vector<std::string>{"of the first arming", "after the stop", "after the rearm"}));
}

TEST_F(MainQueueTimerTest, RearmStartsTheLastArmingAgainFromNow) {
  MainQueueTimer timer("timer");
  timer.rearm();  // nothing to start again
  EXPECT_FALSE(timer.isArmed());
  ex.advance(1);
  EXPECT_EQ(ex.workerCount(), 0u);

  timer.start(3, true, record());
  ex.advance(2);
  timer.rearm();
  ex.advance(7);
  // Armed at 1, re-armed at 3: its grid starts again there.
  EXPECT_EQ(runs, (std::vector<double>{6, 9}));
  EXPECT_EQ(timer.interval(), 3);
  EXPECT_EQ(ex.liveTimerCount("timer"), 1u);
}

TEST_F(MainQueueTimerTest, FinishEndsTheFiringsButKeepsWhatTheArmingPosted) {
  // A count that ends on its third tick and hands its end on through the global queue.
  struct Case {
    const char* name;
    bool stopAfterwards;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"finished", false, {"tick", "tick", "tick", "behind the tick", "end"}},
      {"stopped before the end's turn", true, {"tick", "tick", "tick", "behind the tick"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ran;
    MainQueueTimer timer("timer", Runs::onMainRunLoop);
    timer.start(1, true, [&] {
      ran.emplace_back("tick");
      if (ran.size() < 3) return;
      timer.post([&] { ran.emplace_back("end"); }, MainQueueTimer::Via::globalQueue);
      os::DispatchQueue::main().async([&] { ran.emplace_back("behind the tick"); });
      timer.finish();
      if (c.stopAfterwards) timer.stop();
    });
    ex.advance(3);
    EXPECT_FALSE(timer.isArmed());
    EXPECT_EQ(ex.liveTimerCount("timer"), 0u);
    ex.advance(5);
    EXPECT_EQ(ran, c.ran);
  }
}

TEST_F(MainQueueTimerTest, ItsWorkMayReplaceOrDestroyItsOwnTimer) {
  // A repeating count that hands on to a one-shot on its third run.
  MainQueueTimer handOn("handOn", Runs::onMainRunLoop);
  int ticks = 0;
  handOn.start(1, true, [&] {
    runs.push_back(ex.now());
    if (++ticks == 3) handOn.start(5, false, record());
  });
  ex.advance(20);
  EXPECT_EQ(runs, (std::vector<double>{1, 2, 3, 8}));
  EXPECT_FALSE(handOn.isArmed());

  // A timer whose work ends its owner: what the work holds lives until the work returns.
  auto owner = std::make_unique<MainQueueTimer>("owner");
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  int seen = 0;
  owner->start(1, true, [&owner, &seen, held] {
    owner.reset();
    seen = *held;
  });
  held.reset();
  ex.advance(5);
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(ex.workerCount(), 0u);
}

}  // namespace
