// The main run loop resting in a LoopWaiter instead of its condition variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/executor.h"
#include "platform/os/runloop.h"
#include "tests/linux/executor_host.h"

namespace {

using linuxhost::monotonicSeconds;
using os::MainLoopState;
using os::RunLoopMode;
using os::Timer;

// Bounds every rest that ignores the loop's own bound; the cases take milliseconds.
constexpr double kPatience = 5.0;

// Rests on a condition variable of its own and records each rest.
class FakeWaiter : public linuxhost::LoopWaiter {
 public:
  struct Rest {
    double bound;
    MainLoopState state;
    int depth;  // rests running, this one included
    bool woken = false;
  };

  // Runs at the start of every rest, before it blocks; may run the loop nested.
  std::function<void(const Rest&)> onWait;
  // How long a rest of `depth` blocks at most, given the loop's bound.
  std::function<double(double bound, int depth)> restLength = [](double bound, int) { return bound; };

  void wait(double seconds) override {
    Rest r{seconds, os::Host::current().executor().mainLoopState(), ++depth_};
    size_t at = rests_.size();
    rests_.push_back(r);
    if (onWait) onWait(r);
    double length = std::min(restLength(seconds, r.depth), kPatience);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (length > 0) {
        rests_[at].woken =
            woken_.wait_for(lock, std::chrono::duration<double>(length), [this] { return wakeSet_; });
      }
      wakeSet_ = false;
    }
    --depth_;
  }
  void wake() override {
    ++wakes_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wakeSet_ = true;
    }
    woken_.notify_all();
  }

  // The loop's thread only.
  const std::vector<Rest>& rests() const { return rests_; }
  int wakes() const { return wakes_.load(); }

 private:
  std::vector<Rest> rests_;
  int depth_ = 0;
  std::atomic<int> wakes_{0};
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wakeSet_ = false;
};

class WaiterTest : public ::testing::Test {
 public:
  linuxhost::ThreadRunLoop& loop() { return host_.threads().mainLoop(); }
  void stopMain() { host_.threads().stopMain(); }

 protected:
  void SetUp() override { os::Host::install(&host_); }
  void TearDown() override {
    loop().setWaiter(nullptr);
    EXPECT_TRUE(host_.threads().waitForWorkers(kPatience));
    os::Host::install(nullptr);
  }

  // A common-mode timer that ends the loop should everything else fail.
  os::TimerRef guard(bool& timedOut) {
    auto t = Timer::make(kPatience, false, [&](Timer&) {
      timedOut = true;
      stopMain();
    });
    loop().add(t, RunLoopMode::Common);
    return t;
  }

  linuxtest::ExecutorHost host_;
  // Unset before the test ends, as the loop's last wake-up would reach it.
  FakeWaiter waiter;
};

TEST_F(WaiterTest, IdleLoopRestsInTheWaiterNoLongerThanUntilItsNextTimer) {
  loop().setWaiter(&waiter);
  std::vector<std::string> log;
  waiter.onWait = [&](const FakeWaiter::Rest& r) {
    if (r.bound > 0) log.push_back("rest");
  };
  for (const char* name : {"a", "b", "c"})
    os::DispatchQueue::main().async([&, name] { log.push_back(name); });
  constexpr double kDue = 0.03;
  double armed = monotonicSeconds();
  loop().addAt(Timer::make(0, false,
                           [&](Timer&) {
                             log.push_back("timer");
                             stopMain();
                           }),
               RunLoopMode::Default, armed + kDue);
  loop().run();

  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"a", "b", "c", "rest"}));
  EXPECT_EQ(log.back(), "timer");
  for (const FakeWaiter::Rest& r : waiter.rests()) {
    if (r.bound == 0) continue;  // a poll of a busy loop
    EXPECT_GT(r.bound, 0);
    EXPECT_LE(r.bound, kDue + 1e-9);
    EXPECT_EQ(r.state, MainLoopState::Default);
  }
}

TEST_F(WaiterTest, PostAddAndStopFromAnotherThreadEndTheRest) {
  struct Case {
    const char* name;
    std::function<void(WaiterTest&)> send;
  };
  const Case cases[] = {
      {"post", [](WaiterTest& t) { os::DispatchQueue::main().async([&t] { t.stopMain(); }); }},
      {"add",
       [](WaiterTest& t) {
         t.loop().add(Timer::make(0, false, [&t](Timer&) { t.stopMain(); }), RunLoopMode::Common);
       }},
      {"stop", [](WaiterTest& t) { t.stopMain(); }},
  };
  for (const Case& c : cases) {
    for (bool beforeTheRestBlocks : {true, false}) {
      SCOPED_TRACE(std::string(c.name) +
                   (beforeTheRestBlocks ? ", before the rest blocks" : ", while resting"));
      FakeWaiter fresh;
      // Only a wake-up ends a rest, so a lost one shows as a rest that ran out of patience.
      fresh.restLength = [](double, int) { return kPatience; };
      std::thread sender;
      fresh.onWait = [&](const FakeWaiter::Rest&) {
        if (fresh.rests().size() > 1) return;
        sender = std::thread([&] { c.send(*this); });
        if (beforeTheRestBlocks) sender.join();
      };
      loop().setWaiter(&fresh);
      loop().run();
      if (sender.joinable()) sender.join();
      loop().setWaiter(nullptr);

      ASSERT_FALSE(fresh.rests().empty());
      for (const FakeWaiter::Rest& r : fresh.rests()) EXPECT_TRUE(r.woken);
    }
  }
}

TEST_F(WaiterTest, NestedLoopsRestInTheWaiterAndWakeTheRestThatRanThem) {
  // The outer rest ends only by a wake-up; the nested loop's rests keep the loop's bounds.
  waiter.restLength = [](double bound, int depth) { return depth == 1 ? kPatience : bound; };
  std::vector<std::string> log;
  bool nestedOver = false;
  waiter.onWait = [&](const FakeWaiter::Rest& r) {
    if (r.depth != 1 || waiter.rests().size() > 1) return;
    // As a Qt event handler would: a modal loop started from inside the rest.
    loop().addAt(Timer::make(0, false,
                             [&](Timer&) {
                               log.push_back("default");
                               stopMain();
                             }),
                 RunLoopMode::Default, monotonicSeconds());
    loop().add(Timer::make(0.01, false,
                           [&](Timer&) {
                             log.push_back("common");
                             nestedOver = true;
                           }),
               RunLoopMode::Common);
    host_.threads().runNested(MainLoopState::Modal, [&] { return nestedOver; });
    log.push_back("nested over");
  };
  loop().setWaiter(&waiter);
  bool timedOut = false;
  auto safety = guard(timedOut);
  loop().run();
  safety->invalidate();

  EXPECT_FALSE(timedOut);
  EXPECT_EQ(log, (std::vector<std::string>{"common", "nested over", "default"}));
  const auto& rests = waiter.rests();
  ASSERT_GE(rests.size(), 2u);
  EXPECT_TRUE(rests.front().woken);
  EXPECT_TRUE(std::all_of(rests.begin() + 1, rests.end(), [](const FakeWaiter::Rest& r) {
    return r.depth == 2 && r.state == MainLoopState::Modal;
  }));
}

TEST_F(WaiterTest, ABusyLoopLetsTheWaiterPollBetweenItems) {
  std::vector<std::string> log;
  waiter.onWait = [&](const FakeWaiter::Rest& r) { log.push_back(r.bound == 0 ? "poll" : "rest"); };
  loop().setWaiter(&waiter);
  os::DispatchQueue::main().async([&] {
    log.push_back("long");
    double until = monotonicSeconds() + 0.05;
    while (monotonicSeconds() < until) {
    }
  });
  os::DispatchQueue::main().async([&] { log.push_back("next"); });
  os::DispatchQueue::main().async([&] { stopMain(); });
  loop().run();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
            (std::vector<std::string>{"long", "poll", "next"}));
}

TEST_F(WaiterTest, AnUnsetWaiterIsWokenOnceAndThenLeftAlone) {
  waiter.onWait = [&](const FakeWaiter::Rest&) {
    std::thread([this] { os::DispatchQueue::main().async([this] { stopMain(); }); }).join();
  };
  loop().setWaiter(&waiter);
  loop().run();
  ASSERT_FALSE(waiter.rests().empty());
  size_t rests = waiter.rests().size();
  int wakes = waiter.wakes();
  loop().setWaiter(nullptr);
  EXPECT_EQ(waiter.wakes(), wakes + 1);

  // Idle on the condition variable until the other thread's item comes.
  bool ran = false;
  std::thread sender([&] {
    os::DispatchQueue::main().async([&] {
      ran = true;
      stopMain();
    });
  });
  loop().run();
  sender.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(waiter.rests().size(), rests);
  EXPECT_EQ(waiter.wakes(), wakes + 1);
}

}  // namespace

TEST_F(WaiterTest, WhatTheLoopsOwnWorkPostsOrArmsWakesNoWaiterAndRunsBeforeTheNextRest) {
  // `start(next)` makes loop work that posts or arms `next`.
  struct Case {
    const char* name;
    std::function<void(std::function<void()>)> start;
  };
  const Case cases[] = {
      {"an item posts",
       [](std::function<void()> next) {
         os::DispatchQueue::main().async([next] { os::DispatchQueue::main().async(next); });
       }},
      {"an item arms a timer",
       [this](std::function<void()> next) {
         os::DispatchQueue::main().async([this, next] {
           loop().add(Timer::make(0, false, [next](Timer&) { next(); }), RunLoopMode::Common);
         });
       }},
      {"a timer posts",
       [this](std::function<void()> next) {
         loop().add(Timer::make(0, false, [next](Timer&) { os::DispatchQueue::main().async(next); }),
                    RunLoopMode::Common);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWaiter fresh;
    // Only a wake-up ends a rest: work left for the rest to find would show as a lost second.
    fresh.restLength = [](double, int) { return kPatience; };
    std::vector<std::string> log;
    fresh.onWait = [&](const FakeWaiter::Rest& r) { log.push_back(r.bound == 0 ? "poll" : "rest"); };
    loop().setWaiter(&fresh);
    int wakesAtNext = -1;
    c.start([&] {
      log.push_back("next");
      wakesAtNext = fresh.wakes();
      stopMain();
    });
    // Handing the work in from outside the loop wakes it, as before.
    const int wakesBefore = fresh.wakes();
    const double began = monotonicSeconds();
    loop().run();
    loop().setWaiter(nullptr);

    EXPECT_EQ(wakesAtNext, wakesBefore);
    EXPECT_EQ(log, std::vector<std::string>{"next"});
    EXPECT_LT(monotonicSeconds() - began, kPatience / 2);
  }
}

TEST_F(WaiterTest, WorkPostedFromInsideARestStillWakesIt) {
  FakeWaiter fresh;
  fresh.restLength = [](double, int) { return kPatience; };
  bool ran = false;
  fresh.onWait = [&](const FakeWaiter::Rest&) {
    // As a click handled while the loop rests.
    if (fresh.rests().size() == 1)
      os::DispatchQueue::main().async([&] {
        ran = true;
        stopMain();
      });
  };
  loop().setWaiter(&fresh);
  loop().run();
  loop().setWaiter(nullptr);
  EXPECT_TRUE(ran);
  ASSERT_FALSE(fresh.rests().empty());
  EXPECT_TRUE(fresh.rests().front().woken);
}

TEST_F(WaiterTest, TheHookBeforeARestFollowsOnlyLoopWorkNoItemHookSaw) {
  std::vector<std::string> log;
  loop().setAfterEachItem([&] { log.push_back("after item"); });
  loop().setBeforeRest([&] { log.push_back("before rest"); });
  waiter.onWait = [&](const FakeWaiter::Rest& r) {
    if (r.bound > 0) log.push_back("rest");
  };
  loop().setWaiter(&waiter);
  struct Case {
    const char* name;
    std::function<void()> start;
    std::vector<std::string> expected;  // up to the first rest at the outermost loop
  };
  bool nestedOver = false;
  const Case cases[] = {
      {"an item, its hook ran",
       [&] { os::DispatchQueue::main().async([&] { log.push_back("item"); }); },
       {"item", "after item", "rest"}},
      {"a timer that posts nothing",
       [&] {
         loop().add(Timer::make(0, false, [&](Timer&) { log.push_back("timer"); }), RunLoopMode::Common);
       },
       {"timer", "before rest", "rest"}},
      {"an item that rests in a nested loop",
       [&] {
         os::DispatchQueue::main().async([&] {
           log.push_back("item");
           loop().add(Timer::make(0.01, false, [&](Timer&) { nestedOver = true; }), RunLoopMode::Common);
           host_.threads().runNested(MainLoopState::Modal, [&] { return nestedOver; });
         });
       },
       // The item's change before the nested loop is followed before that loop's first rest.
       {"item", "before rest", "rest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    nestedOver = false;
    c.start();
    // Ends the run at the first rest of the outermost loop after the case's work.
    auto end = Timer::make(0.05, false, [&](Timer&) { stopMain(); });
    loop().add(end, RunLoopMode::Common);
    loop().run();
    ASSERT_GE(log.size(), c.expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(c.expected.size())),
              c.expected);
  }
  loop().setAfterEachItem(nullptr);
  loop().setBeforeRest(nullptr);
}
