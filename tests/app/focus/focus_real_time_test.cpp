// A focus block as a laptop lives it: the lid closed over it, the clock moved, a reboot between
// its hand-over and the relaunch. Its duration is the machine's awake time while it ran, never
// past its plan; its planned end is kept in real time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/focus/focus_block.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "platform/os/value.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::at;

class FocusRealTimeTest : public support::DayOfUseTest {
 protected:
  // 10:00 on a day without routines or breaks, with "Deep work" first among the types.
  void start(const std::function<void(support::Harness&)>& before = {}) {
    launchFocusDay({.start = "2024-01-02 10:00:00"}, before);
  }
  static bool blockOn() {
    for (const app::focusTypeEntry& type : app::arrFocusType)
      if (type.on()) return true;
    return false;
  }
  static bool completionWindowVisible() {
    auto wc = app::endingFocusWindowControllerObj;
    return wc && wc->window() && wc->window()->isVisible();
  }
  static std::string shown(const std::optional<os::Date>& d) {
    return d ? os::DateFormatter("HH:mm:ss", "UTC", "en_US_POSIX").string(*d) : "none";
  }
};

// A 10:00-10:30 block, and at 10:10 the machine sleeps, the clock moves or the program relaunches
// into a reboot: when the block ends, what it shows meanwhile and the seconds it counts.
TEST_F(FocusRealTimeTest, ABlockCountsTheTimeAwakeAndEndsAtItsRealEnd) {
  struct Case {
    const char* what;
    std::function<void(support::Harness&)> at1010;
    // The block's end on the wall clock as it then runs, and the menu's "until" meanwhile (after
    // the change); empty: the block is over at once.
    const char* endsAt;
    const char* untilShown;
    int64_t seconds;  // the duration of its row
  };
  const Case cases[] = {
      {"asleep across its end", [](support::Harness& m) { m.host().sleep(1800); }, "", "", 600},
      {"asleep within it", [](support::Harness& m) { m.host().sleep(600); }, "2024-01-02 10:30:00",
       "10:30:00", 1200},
      {"asleep for days", [](support::Harness& m) { m.host().sleep(3 * 86400); }, "", "", 600},
      {"the clock set back an hour",
       [](support::Harness& m) { m.host().setWallClock(at("2024-01-02 09:10:00")); }, "2024-01-02 09:30:00",
       "09:30:00", 1800},
      {"the clock set forward an hour",
       [](support::Harness& m) { m.host().setWallClock(at("2024-01-02 11:10:00")); }, "2024-01-02 11:30:00",
       "11:30:00", 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    onMain([] { app::focusBlock().start(0, 30, "", app::FocusStartPath::startScreen); });
    h->advance(600);
    c.at1010(*h);
    h->advance(0.5);
    if (!*c.endsAt) {
      EXPECT_FALSE(blockOn()) << "ended at the wake";
      EXPECT_TRUE(completionWindowVisible());
      EXPECT_EQ(shown(app::focusBlock().untilTime()), "none");
      EXPECT_EQ(app::appdelegate()->statusbutton->title(), "");
    } else {
      EXPECT_EQ(shown(app::focusBlock().untilTime()), c.untilShown);
      os::Date end = *os::DateFormatter("yyyy-MM-dd HH:mm:ss", "UTC", "en_US_POSIX").date(c.endsAt);
      h->advance(end.since(os::Host::current().clock().now()) - 1);
      EXPECT_TRUE(blockOn()) << "still on a second before " << c.endsAt;
      h->advance(1);
      EXPECT_FALSE(blockOn()) << "over at " << c.endsAt;
    }
    EXPECT_EQ(count("focus mode finished"), 1);
    EXPECT_EQ(app::focusBlock().state().focusModeActualDurationPerformed, c.seconds);
  }
}

// A hand-over belongs to the relaunch that follows it: one that comes after a reboot or a long
// sleep writes the block's row of the time it ran, and nothing resumes.
TEST_F(FocusRealTimeTest, AHandOverThatTheRelaunchDidNotFollowIsTheBlocksRow) {
  struct Case {
    const char* what;
    std::function<void(support::Harness&)> beforeTheRelaunch;
    const char* startedAgain;  // when the row is written
  };
  const Case cases[] = {
      {"a reboot", [](support::Harness& m) { m.host().reboot(2 * 3600); }, "2024-01-02 12:10:00"},
      {"a long sleep", [](support::Harness& m) { m.host().sleep(4 * 3600); }, "2024-01-02 14:10:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    onMain([] { app::focusBlock().start(0, 60, "", app::FocusStartPath::startScreen); });
    h->advance(600);
    onMain([] { app::appdelegate()->quitAndRestartApp(); });
    ASSERT_FALSE(h->isRunning());
    c.beforeTheRelaunch(*h);
    h->advance(2);
    ASSERT_TRUE(h->isRunning());
    h->advance(0.5);
    EXPECT_FALSE(blockOn());
    EXPECT_EQ(h->statisticsRows(), std::vector<std::string>{std::string("focus block,") + c.startedAgain +
                                                            ",Deep work,600,,,2024-01-02 10:00:00,,,,"});
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsRunningFocusBlock));
  }
}

// A stored hand-over whose times contradict each other, or whose numbers are no readings, is
// unreadable: no row (so none past the plan), nothing on. One written by another boot is the
// block's row, however its wall times read.
TEST_F(FocusRealTimeTest, AHandOverWhoseTimesContradictEachOtherIsDropped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::function<void(os::Value::Dict&)> plant;
    std::string row;  // empty: dropped
  };
  const auto set = [](const char* key, os::Value v) { return [key, v](os::Value::Dict& d) { d[key] = v; }; };
  const Case cases[] = {
      {"as written in another boot", [](os::Value::Dict&) {},
       "focus block,2024-01-02 10:00:00,Deep work,600,,,2024-01-02 09:00:00,,,,"},
      {"its start in 1970", set("start", os::Value::date(os::Date{0})), ""},
      {"its start in 2030", set("start", os::Value::date(at("2030-01-01 00:00:00"))), ""},
      {"its start after the hand-over", set("relaunchedAt", os::Value::date(at("2024-01-02 08:59:00"))), ""},
      {"its end days after its minutes", set("end", os::Value::date(at("2024-01-05 09:30:00"))), ""},
      {"minutes no start screen gives", set("minutes", os::Value::integer(1000000)), ""},
      {"a reading NaN", set("handedAwake", os::Value::real(nan)), ""},
      {"a reading infinite", set("handedSinceBoot", os::Value::real(inf)), ""},
      {"a reading negative", set("startAwake", os::Value::real(-1)), ""},
      {"awake longer than it ran", set("handedAwake", os::Value::real(1e9)), ""},
      {"a reading missing", [](os::Value::Dict& d) { d.erase("startSinceBoot"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start([&](support::Harness& m) {
      // A 30-minute block from 09:00, handed over at 09:10 in a boot long gone.
      os::Value::Dict handed{{"name", os::Value::string("Deep work")},
                             {"start", os::Value::date(at("2024-01-02 09:00:00"))},
                             {"end", os::Value::date(at("2024-01-02 09:30:00"))},
                             {"minutes", os::Value::integer(30)},
                             {"intention", os::Value::string("")},
                             {"pomodoro", os::Value::boolean(false)},
                             {"relaunchedAt", os::Value::date(at("2024-01-02 09:10:00"))},
                             {"boot", os::Value::string("an earlier boot")},
                             {"startAwake", os::Value::real(100)},
                             {"startSinceBoot", os::Value::real(100)},
                             {"handedAwake", os::Value::real(700)},
                             {"handedSinceBoot", os::Value::real(700)}};
      c.plant(handed);
      m.defaults().set(app::kUserdefaultsRunningFocusBlock, os::Value::dict(std::move(handed)));
    });
    h->advance(0.5);
    EXPECT_FALSE(blockOn());
    EXPECT_EQ(count("The focus block handed over by the relaunch cannot be read; it is dropped."),
              c.row.empty() ? 1 : 0);
    if (c.row.empty()) {
      EXPECT_TRUE(h->statisticsRows().empty());
    } else {
      EXPECT_EQ(h->statisticsRows(), std::vector<std::string>{c.row});
    }
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsRunningFocusBlock));
  }
}

}  // namespace
