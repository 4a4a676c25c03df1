// The activity timer screen on the simulated machine: the one-second tick and its label, the end
// handed to the blocking window, the display-sleep assertion, stops and resumes, the video and
// the mascot animation, and application mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/app_blocking.h"
#include "app/focus/enforcement.h"
#include "app/routine/ViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/formatting.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "tests/support/day.h"

namespace {

using app::ACTION;
using app::CURRENTSTATE;
using nlohmann::json;
using support::habitJson;

// Application mode is switched off explicitly, so the count stays on the blocking window. Tests of
// that mode set the flag and the allowed lists themselves.
app::habit plainHabit(const char* name, int64_t seconds) {
  app::habit h;
  h.name = name;
  h.durationSeconds = seconds;
  h.openSpecificApps = false;
  return h;
}

// The quantity fields stay unset, which startActivity passes on as "no quantity to log".
app::breakActivity plainActivity(const char* name, int64_t seconds) {
  app::breakActivity a;
  a.name = name;
  a.durationSeconds = seconds;
  a.openSpecificApps = false;
  return a;
}

// Each path serves twice: as the place where the simulated machine has the application installed,
// and as the path expected in the recorded launches.
constexpr const char* kNotes = "/usr/share/applications/org.gnome.Notes.desktop";
constexpr const char* kCalendar = "/usr/share/applications/org.gnome.Calendar.desktop";

// Drives the shared timer screen directly, without the screens that normally lead to it. The start
// helpers set the global state and action as those screens would; the small readers below them
// look at the label, the live timers and the recorded platform operations. Time moves only when a
// test advances the simulated clock.
class TimerScreenTest : public support::DayOfUseTest {
 protected:
  // The machine is a copy here, so the change takes effect only once it is set back.
  void installNotesAndCalendar() {
    sim::Machine m = h->machine();
    m.installedApplications = {{kNotes, "Notes"}, {kCalendar, "Calendar"}};
    h->setMachine(m);
  }
  // Keeps launch order and repeats, since a test depends on one application being launched twice.
  std::vector<std::string> launched() const {
    std::vector<std::string> out;
    for (const auto& e : h->platformOperations("launchApplication")) out.push_back(e["path"]);
    return out;
  }
  // 08:00 on a working day whose morning routine is done: nothing shows yet.
  void start(std::vector<ui::Rect> screens = {ui::Rect(0, 0, 1920, 1080)}) {
    support::HarnessOptions o;
    o.screens = std::move(screens);
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 60)}),
                             json::array({habitJson("Tidy", 60)}), json::array({habitJson("Walk", 30)})),
        "2024-01-01 07:30:00");
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
    // The view is requested for its side effect alone, so that it is there before a test starts a
    // count.
    onMain([](app::timerViewcontroller& s) { (void)s.view(); });
  }
  // This overload hides the inherited onMain, which is why the call inside names the base class.
  // It looks the screen up when the function runs, so each call gets the current screen object.
  void onMain(const std::function<void(app::timerViewcontroller&)>& fn) {
    DayOfUseTest::onMain([fn] { fn(*app::timerViewcontrollerObj()); });
  }
  // What the routine's screens do around a start: the state first, running after it returns.
  void startHabit(const app::habit& habit, std::optional<std::string> url = std::nullopt) {
    onMain([&](app::timerViewcontroller& s) {
      app::currentState = CURRENTSTATE::_MORNING_HABIT_;
      // A habit without a duration counts as 0 seconds, and one without a name gets an empty
      // title.
      s.startTimerHabit(habit.durationSeconds.value_or(0), url, habit.name.value_or(""), habit);
      app::currentAction = ACTION::_RUNNING_;
    });
  }
  void startActivity(const app::breakActivity& a, std::optional<std::string> url = std::nullopt) {
    onMain([&](app::timerViewcontroller& s) {
      app::currentState = CURRENTSTATE::_ACTIVITY_;
      // The quantity flag is optional; comparing it with true makes an unset flag count as false.
      s.startTimerActivity(a.durationSeconds.value_or(0), a.name.value_or(""), url, a.logQuantityQuestion, a,
                           a.logQuantity == true);
      app::currentAction = ACTION::_RUNNING_;
    });
  }
  void startBreathing(app::habit intro) {
    onMain([&](app::timerViewcontroller& s) {
      // startBreathing takes no arguments, so the exercise has to be in the shared variable before
      // the call.
      app::introActivity = intro;
      app::currentState = CURRENTSTATE::_BREATHING_;
      s.startBreathing();
      app::currentAction = ACTION::_RUNNING_;
    });
  }
  app::timerViewcontroller& screen() { return *app::timerViewcontrollerObj(); }
  std::string label() { return screen().lblTimer->stringValue(); }
  // Timers are found by label: 1 while a count runs, 0 once it has stopped or ended. More than 1
  // would mean that a restart left the old tick alive.
  size_t ticks() { return h->host().virtualExecutor().liveTimerCount("activityTick"); }
  size_t ops(const char* op) { return h->platformOperations(op).size(); }
  // Ends are counted by their message text. If that wording changes, checks that expect 0 would
  // still pass without testing anything, so change both together.
  int morningOvers() const { return count("current morning Habit Over called"); }
  int activityOvers() const { return count("current activityOver called"); }
};

// --- the tick ----------------------------------------------------------------------------------

TEST_F(TimerScreenTest, CountsDownOnceASecondAndEndsOnTheTickThatReachesTheDuration) {
  struct Case {
    int64_t duration;
    const char* atStart;
    const char* afterOne;
    const char* afterTwo;
    // Seconds from the start to the end of the count. 1 marks the durations that end on their
    // first tick, and those cases skip the later checks.
    double endsAt;  // 0: not checked here
  };
  // For 3660 seconds, 3600 are dropped and the remaining 60 show as 01:00.
  const std::vector<Case> cases = {
      {3, "00:03", "00:02", "00:01", 3},
      {90, "01:30", "01:29", "01:28", 0},
      // Only the remainder of an hour shows.
      {3660, "01:00", "00:59", "00:58", 0},
      // Nothing to count: 00:00, and the end comes with the first tick.
      {0, "00:00", "00:00", "", 1},
      {-5, "00:00", "00:00", "", 1},
  };
  // Each case starts the program again, so the number of ends is expected to begin at zero every
  // time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    start();
    startHabit(plainHabit("Water", c.duration));
    EXPECT_EQ(label(), c.atStart);
    EXPECT_EQ(screen().lblTitle->stringValue(), "Do some Water.");
    EXPECT_EQ(ticks(), 1u);
    // Stopping a millisecond short and then adding it pins the tick to the full second, neither
    // earlier nor later.
    h->advance(0.999);
    EXPECT_EQ(label(), c.atStart);
    h->advance(0.001);
    EXPECT_EQ(label(), c.afterOne);
    if (c.endsAt == 1) {
      EXPECT_EQ(morningOvers(), 1);
      EXPECT_EQ(ticks(), 0u);
      continue;
    }
    EXPECT_EQ(morningOvers(), 0);
    h->advance(1);
    EXPECT_EQ(label(), c.afterTwo);
    if (c.endsAt == 0) continue;
    // Two seconds have passed, so for a duration of 3 this advances 0.999 and stops just before
    // the last tick.
    h->advance(c.endsAt - 2 - 0.001);
    EXPECT_EQ(morningOvers(), 0);
    h->advance(0.001);
    EXPECT_EQ(label(), "00:00");
    EXPECT_EQ(morningOvers(), 1);
    EXPECT_EQ(ticks(), 0u);
    EXPECT_FALSE(screen().isCounting());
    // Not one tick later either.
    h->advance(5);
    EXPECT_EQ(morningOvers(), 1);
  }
}

TEST_F(TimerScreenTest, TheTickGoesOnWhileAMenuIsTracked) {
  start();
  startHabit(plainHabit("Water", 10));
  // While a menu is open the main loop is in its tracking state, and a timer that fired only in
  // the default state would stand still. Two ticks must still take 10 down to 00:08. The state is
  // popped again at the end to keep the pushes balanced.
  h->host().virtualExecutor().pushMainState(os::MainLoopState::Tracking);
  h->advance(2);
  EXPECT_EQ(label(), "00:08");
  h->host().virtualExecutor().popMainState();
}

TEST_F(TimerScreenTest, TheLastLabelShowsBeforeTheEndAction) {
  start();
  startHabit(plainHabit("Water", 2));
  // The label and the state pair after every item the machine runs.
  std::vector<std::string> seen;
  h->host().virtualExecutor().setAfterEachItem([&] {
    // Only changes are recorded, so items that touch neither the label nor the action add no
    // entry.
    std::string now = label() + (app::currentAction == ACTION::_RUNNING_ ? " running" : " over");
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  });
  h->advance(2);
  // The callback refers to local variables of this test, so it must be removed before they go out
  // of scope.
  h->host().virtualExecutor().setAfterEachItem(nullptr);
  // The third entry is the point of the test: 00:00 is on the label while the action is still
  // running, so the end comes in a later item than the last tick.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"00:02 running", "00:01 running", "00:00 running", "00:00 over"}));
}

// --- the assertion and restarts ----------------------------------------------------------------

TEST_F(TimerScreenTest, EachCountHoldsOneAssertionAndReleasesItOnce) {
  start();
  startHabit(plainHabit("Water", 3));
  // Asserted, because the lines below read the first recorded operation.
  ASSERT_EQ(ops("assertionCreate"), 1u);
  EXPECT_EQ(h->host().ownAssertionCount(), 1u);
  EXPECT_EQ(h->platformOperations("assertionCreate")[0]["type"], "NoDisplaySleepAssertion");
  EXPECT_EQ(h->platformOperations("assertionCreate")[0]["name"], "Reason for activity");
  h->advance(3);
  ASSERT_EQ(ops("assertionRelease"), 1u);
  // Comparing ids shows that the assertion released is the very one that was created.
  EXPECT_EQ(h->platformOperations("assertionRelease")[0]["id"],
            h->platformOperations("assertionCreate")[0]["id"]);
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);
  EXPECT_EQ(app::assertionIDDisableSleep, 0u);

  // The breathing exercise takes none; its end releases nothing twice.
  app::habit intro = plainHabit("mindful breathing", 2);
  // Both totals stay at 1 through the whole exercise: it creates nothing, and its end does not
  // release the habit's assertion again.
  startBreathing(intro);
  h->advance(2);
  EXPECT_EQ(ops("assertionCreate"), 1u);
  EXPECT_EQ(ops("assertionRelease"), 1u);
}

TEST_F(TimerScreenTest, AStartDuringARunningCountStopsItFirst) {
  start();
  startHabit(plainHabit("Water", 10));
  h->advance(2);
  // The habit still has 8 seconds left here. The new label starts from the activity's own 5, and
  // the habit's end must never arrive.
  startActivity(plainActivity("Walk", 5));
  EXPECT_EQ(ticks(), 1u);
  EXPECT_EQ(h->host().ownAssertionCount(), 1u);
  EXPECT_EQ(ops("assertionRelease"), 1u);
  EXPECT_EQ(label(), "00:05");
  h->advance(5);
  EXPECT_EQ(activityOvers(), 1);
  EXPECT_EQ(morningOvers(), 0);
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);

  // Two starts in one go (before the first tick is made) give one tick and one assertion; the
  // breathing exercise lets go of the one before it.
  onMain([](app::timerViewcontroller& s) {
    // Both starts run inside one main-context item, so nothing else gets a turn between them and
    // the second has to clear up after the first by itself.
    app::currentState = CURRENTSTATE::_ACTIVITY_;
    s.startTimerActivity(5, "Walk", std::nullopt, std::nullopt, plainActivity("Walk", 5), false);
    s.startTimerActivity(5, "Walk", std::nullopt, std::nullopt, plainActivity("Walk", 5), false);
    app::currentAction = ACTION::_RUNNING_;
  });
  EXPECT_EQ(ticks(), 1u);
  EXPECT_EQ(h->host().ownAssertionCount(), 1u);
  startBreathing(plainHabit("mindful breathing", 3));
  EXPECT_EQ(ticks(), 1u);
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);
  // Comparing totals catches an assertion that was leaked or released twice, whatever the number
  // of starts before.
  EXPECT_EQ(ops("assertionCreate"), ops("assertionRelease"));

  // A start right after the last tick: the old count's end does not end the new one.
  startHabit(plainHabit("Water", 1));
  onMain([](app::timerViewcontroller& s) {
    // With a duration of 1, this direct call is the last tick and posts the end. The new start
    // follows in the same item, before that end can run, so the end must notice that its count is
    // gone.
    s.performTimerCount();
    app::currentState = CURRENTSTATE::_ACTIVITY_;
    s.startTimerActivity(5, "Walk", std::nullopt, std::nullopt, plainActivity("Walk", 5), false);
  });
  EXPECT_EQ(morningOvers(), 0);
  // The one end counted here belongs to the first Walk; the new Walk adds the second only after
  // its own 5 seconds.
  EXPECT_EQ(activityOvers(), 1);
  EXPECT_EQ(label(), "00:05");
  h->advance(5);
  EXPECT_EQ(activityOvers(), 2);
}

// --- stops and resumes -------------------------------------------------------------------------

TEST_F(TimerScreenTest, AStoppedCountResumesFromTheSecondsCounted) {
  start();
  startHabit(plainHabit("Water", 5), "https://videos.example.com/clip");
  h->advance(2);
  onMain([](app::timerViewcontroller& s) { s.stopTimerCount(); });
  EXPECT_EQ(ticks(), 0u);
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);
  EXPECT_EQ(screen().webView->url(), "about:blank");
  // currentTimer holds the seconds already counted, not those left: 2 of 5, which the label shows
  // as 00:03.
  EXPECT_EQ(screen().currentTimer, 2);
  // Time that passes while the count is stopped must not be counted.
  h->advance(10);
  EXPECT_EQ(label(), "00:03");
  EXPECT_EQ(morningOvers(), 0);

  onMain(
      [](app::timerViewcontroller& s) { s.resumeTimerHabit(5, "https://videos.example.com/clip", "Water"); });
  // Resuming passes the full duration again, and the screen subtracts the 2 seconds it kept: 5 - 2
  // = 3.
  EXPECT_EQ(label(), "00:03");
  EXPECT_EQ(screen().webView->url(), "https://videos.example.com/clip?autoplay=1");
  EXPECT_EQ(h->host().ownAssertionCount(), 1u);
  h->advance(2.999);
  EXPECT_EQ(morningOvers(), 0);
  h->advance(0.001);
  EXPECT_EQ(morningOvers(), 1);
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);
}

TEST_F(TimerScreenTest, AnEndAlreadyOnItsWayWhenTheCountIsStoppedDoesNothing) {
  start();
  startHabit(plainHabit("Water", 2));
  h->advance(1);
  // The last tick has posted the end; the abort comes before it runs.
  onMain([](app::timerViewcontroller& s) {
    // One second has gone by on the clock, so this direct call is the second and last tick. It
    // posts the end, and the stop that follows in the same item has to cancel it.
    s.performTimerCount();
    s.stopTimerCount();
  });
  EXPECT_EQ(morningOvers(), 0);
  EXPECT_EQ(label(), "00:00");
  h->advance(5);
  EXPECT_EQ(morningOvers(), 0);

  // The user cancels the abort: the count ends once, on the resumed tick.
  onMain([](app::timerViewcontroller& s) { s.resumeTimerHabit(2, std::nullopt, "Water"); });
  // Both seconds were already counted, so the label is at zero right after resuming. The end still
  // waits for one more tick and does not come from the resume itself.
  EXPECT_EQ(label(), "00:00");
  h->advance(1);
  EXPECT_EQ(morningOvers(), 1);
  h->advance(5);
  EXPECT_EQ(morningOvers(), 1);
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);
}

// A count whose road was taken from it meanwhile (the night's screens, the evening list, the
// morning) ends quietly: its video stops and its assertion goes, and no end operation runs on the
// screen that now shows, so no row is written for it.
TEST_F(TimerScreenTest, ACountEndsNothingOnceTheStateThatStartedItHasGone) {
  struct Case {
    const char* what;
    bool activity;
    CURRENTSTATE state;
    ACTION action;
  };
  // The cases change the state, the action or both, because either can look plausible alone: the
  // summary case is still running, and the last one is a finished screen that belongs to another
  // habit.
  for (const Case& c :
       {Case{"a habit, then the evening list", false, CURRENTSTATE::_EVENING_HABIT_, ACTION::_READY_},
        Case{"an activity, then the evening list", true, CURRENTSTATE::_EVENING_HABIT_, ACTION::_READY_},
        Case{"a habit, then the day's summary", false, CURRENTSTATE::_FOCUS_SUMMARY_, ACTION::_RUNNING_},
        Case{"an activity, then the morning list", true, CURRENTSTATE::_MORNING_HABIT_, ACTION::_READY_},
        Case{"a habit, then an evening habit's finished screen", false, CURRENTSTATE::_EVENING_HABIT_,
             ACTION::_FINISHED_}}) {
    SCOPED_TRACE(c.what);
    start();
    if (c.activity)
      startActivity(plainActivity("Walk", 5), "https://videos.example.com/clip");
    else
      startHabit(plainHabit("Water", 5), "https://videos.example.com/clip");
    h->advance(2);
    // The globals are changed behind the screen's back, without stopping the count, so the screen
    // can find out only when its own end arrives.
    onMain([&](app::timerViewcontroller&) {
      app::currentState = c.state;
      app::currentAction = c.action;
    });
    // 2 + 3 seconds reach the duration of 5, so this is where the end would have happened.
    h->advance(3);
    EXPECT_EQ(screen().webView->url(), "about:blank");
    EXPECT_EQ(h->host().ownAssertionCount(), 0u);
    EXPECT_EQ(ticks(), 0u);
    // The sum covers all three kinds of end, including the evening one, which matches the state
    // some cases moved to.
    EXPECT_EQ(morningOvers() + activityOvers() + count("current evening Habit Over called"), 0);
    EXPECT_EQ(app::currentState, c.state);
    EXPECT_EQ(app::currentAction, c.action);
    EXPECT_TRUE(h->statisticsRows().empty());
  }
}

// --- the video and the animation ---------------------------------------------------------------

TEST_F(TimerScreenTest, OnlyHttpAndHttpsVideosAreLoadedEmbedded) {
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> loaded;  // nullopt: the web view is hidden
  };
  // The parameter is joined with "?" when the address has no query and with "&" when it has one,
  // as with page?x=1. A YouTube watch address is first turned into its embed form. The scheme is
  // recognised in any letter case, but the address keeps its spelling.
  const std::vector<Case> cases = {
      {"https://www.youtube.com/watch?v=abc", "https://www.youtube.com/embed/abc?autoplay=1"},
      {"https://www.youtube.com/watch?v=abc&t=30", "https://www.youtube.com/embed/abc&t=30?autoplay=1"},
      {"http://videos.example.com/page?x=1", "http://videos.example.com/page?x=1&autoplay=1"},
      {"HTTPS://videos.example.com/clip", "HTTPS://videos.example.com/clip?autoplay=1"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://videos.example.com/clip", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.value_or("(none)"));
    startHabit(plainHabit("Water", 60), c.url);
    EXPECT_EQ(screen().webView->isHidden(), !c.loaded);
    if (c.loaded) {
      EXPECT_EQ(screen().webView->url(), *c.loaded);
      EXPECT_TRUE(screen().webView->isPlaying());
    }
    // The program is started only once for all cases, so each count is stopped before the next one
    // begins.
    onMain([](app::timerViewcontroller& s) { s.stopTimerCount(); });
  }

  // After the end the web view stays shown with an empty page.
  startHabit(plainHabit("Water", 1), "https://videos.example.com/clip");
  // Unlike a rejected address, an ended video leaves the panel visible; only its page is replaced.
  h->advance(1);
  EXPECT_FALSE(screen().webView->isHidden());
  EXPECT_EQ(screen().webView->url(), "about:blank");
  EXPECT_EQ(screen().webViewUrl, "about:blank");
}

TEST_F(TimerScreenTest, AVideoPageThatFailsToLoadHidesItsPanelAndTheLogSaysWhy) {
  start();
  // Its pages, as the machine gives them to a screen in a shown window.
  onMain([this](app::timerViewcontroller& s) { h->host().webPages().attach(*s.view()); });
  // The routes include the autoplay parameter because the screen adds it before loading. One
  // answers with an HTTP error status; the other gives no response, only an error text, and the
  // log has to carry whichever reason applies.
  h->host().addRoute(
      sim::Route{"GET", "https://videos.example.com/gone?autoplay=1", 404, "", {}, std::nullopt, 0});
  h->host().addRoute(sim::Route{
      "GET", "https://videos.example.com/down?autoplay=1", 0, "", {}, "Could not connect to the server.", 0});
  struct Case {
    const char* url;
    const char* logged;
  };
  const Case cases[] = {
      {"https://videos.example.com/gone",
       "video page not loaded, its panel hidden: https://videos.example.com/gone?autoplay=1: HTTP 404"},
      {"https://videos.example.com/down",
       "video page not loaded, its panel hidden: https://videos.example.com/down?autoplay=1: Could not "
       "connect to "
       "the server."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    startHabit(plainHabit("Stretch", 5), c.url);
    // Half a second is enough for the load to fail but comes before the first tick.
    h->advance(0.5);
    EXPECT_TRUE(screen().webView->isHidden());
    const std::vector<std::string> logs = h->debugLog();
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(logs.back().find(c.logged), std::string::npos) << logs.back();
    // The count runs on without it.
    h->advance(1);
    // 1.5 seconds have passed since the start, so exactly one tick has been counted: 5 - 1 = 4.
    EXPECT_EQ(screen().lblTimer->stringValue(), "00:04");
    onMain([](app::timerViewcontroller& s) { s.stopTimerCount(); });
  }

  // A video that loads shows; a late report about a page the view has left changes nothing.
  h->host().addRoute(sim::Route{
      "GET", "https://videos.example.com/clip?autoplay=1", 200, "<video></video>", {}, std::nullopt, 0});
  startHabit(plainHabit("Stretch", 5), "https://videos.example.com/clip");
  h->advance(0.5);
  EXPECT_FALSE(screen().webView->isHidden());
  const size_t logged = h->debugLog().size();
  onMain([](app::timerViewcontroller& s) {
    // This reports a page from an earlier case. Its address differs from the one now loaded, so it
    // must neither hide the panel nor write to the log.
    s.webView->pageDidFail("https://videos.example.com/gone?autoplay=1", "HTTP 404");
  });
  EXPECT_FALSE(screen().webView->isHidden());
  EXPECT_EQ(h->debugLog().size(), logged);
  // The engine may write the address its own way.
  onMain([](app::timerViewcontroller& s) {
    // Only the letter case of the host differs from the loaded address, so this must still count
    // as the current page and hide the panel.
    s.webView->pageDidFail("https://Videos.Example.com/clip?autoplay=1", "net::ERR_ABORTED");
  });
  EXPECT_TRUE(screen().webView->isHidden());
}

TEST_F(TimerScreenTest, TheBreathingExerciseLoadsItsFirstWebVideo) {
  start();
  app::habit intro = plainHabit("mindful breathing", 60);
  // The first entry is passed over for its scheme, the second is loaded, and the third is never
  // needed.
  intro.urlsArray = {"javascript:alert(1)", "https://videos.example.com/breathe",
                     "https://videos.example.com/other"};
  startBreathing(intro);
  EXPECT_EQ(screen().webView->url(), "https://videos.example.com/breathe?autoplay=1");
  EXPECT_EQ(screen().lblTitle->stringValue(), "Do some mindful breathing.");
  EXPECT_EQ(label(), "01:00");
}

TEST_F(TimerScreenTest, TheMascotPlaysUnlessMotionIsReduced) {
  start();
  std::vector<std::function<void()>> starts = {
      [&] { startHabit(plainHabit("Water", 60)); },
      [&] { startActivity(plainActivity("Walk", 30)); },
      [&] { startBreathing(plainHabit("mindful breathing", 60)); },
  };
  // The reduced pass comes second, so an image still showing from the first pass would be noticed.
  for (bool reduced : {false, true}) {
    for (size_t i = 0; i < starts.size(); ++i) {
      SCOPED_TRACE(std::to_string(i) + (reduced ? " reduced" : ""));
      app::kIsReducedMotion = reduced;
      starts[i]();
      const auto& image = screen().imgViewGif->image();
      if (reduced) {
        EXPECT_FALSE(image.has_value());
      } else {
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->animated);
        // Any name from the list is accepted, so the test does not depend on which animation is
        // picked.
        EXPECT_NE(std::find(app::newGifsNamesArray.begin(), app::newGifsNamesArray.end(), image->name),
                  app::newGifsNamesArray.end());
        EXPECT_TRUE(screen().imgViewGif->animates());
      }
      onMain([](app::timerViewcontroller& s) { s.stopTimerCount(); });
    }
  }
}

TEST_F(TimerScreenTest, ABreakActivityLeavesItsQuantityQuestionForTheFinishedScreen) {
  start();
  app::breakActivity squats = plainActivity("Squats", 30);
  squats.logQuantity = true;
  squats.logQuantityQuestion = "How many <activity>?";
  startActivity(squats, "https://videos.example.com/squats");
  // These values have to outlive the count, because the finished screen reads them after it.
  EXPECT_TRUE(screen().logActivityQuantity);
  EXPECT_EQ(screen().logQuantityQuestion, std::optional<std::string>("How many <activity>?"));
  EXPECT_EQ(screen().currentActicityTitle, "Squats");
  EXPECT_EQ(screen().currentDurationInSeconds, 30);
  EXPECT_EQ(screen().currentUrl, std::optional<std::string>("https://videos.example.com/squats"));

  // A habit leaves them; the next activity overwrites them.
  startHabit(plainHabit("Water", 60));
  // Still true from Squats: starting a habit does not write the quantity fields, so they say
  // nothing about the habit.
  EXPECT_TRUE(screen().logActivityQuantity);
  startActivity(plainActivity("Walk", 20));
  EXPECT_FALSE(screen().logActivityQuantity);
  EXPECT_EQ(screen().logQuantityQuestion, std::nullopt);
  EXPECT_EQ(screen().currentActicityTitle, "Walk");
}

// --- application mode --------------------------------------------------------------------------

TEST_F(TimerScreenTest, ApplicationModeHidesTheWindowAndStartsTheAllowedApplications) {
  // The second screen gives showExtraWindows something to cover, so that there are extra windows
  // to see disappear.
  start({ui::Rect(0, 0, 1920, 1080), ui::Rect(1920, 0, 1920, 1080)});
  onMain([](app::timerViewcontroller&) {
    app::mainWindowControllerObj()->showWindow();
    app::appdelegate()->showExtraWindows();
  });
  ASSERT_TRUE(blockingWindowVisible());
  ASSERT_FALSE(app::arrWindows.empty());

  installNotesAndCalendar();
  app::habit writing = plainHabit("Writing", 5);
  writing.openSpecificApps = true;
  writing.allowApps = std::vector<std::string>{"Notes", "Calendar"};
  writing.allowUrls = std::vector<std::string>{"docs.example.com", "other.example.com"};
  startHabit(writing);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_TRUE(app::arrWindows.empty());
  EXPECT_EQ(app::currentHabitPlaying, std::optional<app::habit>(writing));
  // The first application is launched again after the others, so Notes appears at both ends of the
  // list.
  EXPECT_EQ(launched(), (std::vector<std::string>{kNotes, kCalendar, kNotes}));
  ASSERT_EQ(ops("openUrl"), 1u);
  EXPECT_EQ(h->platformOperations("openUrl")[0]["url"], "https://docs.example.com");
  // The screen is set all the same, on the invisible window.
  EXPECT_EQ(label(), "00:05");

  // A disallowed front application is hidden by the next check; an allowed one stays.
  sim::Machine m = h->machine();
  // The process ids differ so that the hide operation can be traced to Games, 302.
  m.runningApplications.push_back({"Notes", kNotes, 301, "org.gnome.Notes"});
  m.runningApplications.push_back({"Games", "/Applications/Games.app", 302, "com.example.games"});
  h->setMachine(m);
  h->setFrontApplication(kNotes);
  h->advance(1);
  EXPECT_EQ(ops("hide"), 0u);
  h->setFrontApplication("/Applications/Games.app");
  h->advance(1);
  ASSERT_EQ(ops("hide"), 1u);
  EXPECT_EQ(h->platformOperations("hide")[0]["pid"], 302);

  // The end brings the window back and stops the check.
  h->advance(3);
  // 1 + 1 + 3 seconds make up the habit's 5, so the count has just ended.
  EXPECT_EQ(morningOvers(), 1);
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_EQ(h->host().virtualExecutor().liveTimerCount(app::kActivityAllowedAppTimerLabel), 0u);

  // A habit without the mode clears the record and leaves the window.
  startHabit(plainHabit("Water", 5));
  EXPECT_EQ(app::currentHabitPlaying, std::nullopt);
  EXPECT_TRUE(blockingWindowVisible());
}

// With none of its applications installed the habit is timed on the blocking window, as one
// without the mode, and the log names what could not be opened; one that opens is enough.
TEST_F(TimerScreenTest, AHabitWhoseApplicationsCannotOpenIsTimedOnTheBlockingWindow) {
  start();
  onMain([](app::timerViewcontroller&) { app::mainWindowControllerObj()->showWindow(); });
  app::habit plan = plainHabit("Plan your day", 5);
  plan.openSpecificApps = true;
  plan.allowApps = std::vector<std::string>{"Calendar", "Notes"};
  plan.allowUrls = std::vector<std::string>{"docs.example.com"};
  startHabit(plan);
  EXPECT_TRUE(blockingWindowVisible());
  // An empty record shows that the mode was given up entirely, not merely that the window stayed.
  EXPECT_EQ(app::currentHabitPlaying, std::nullopt);
  EXPECT_EQ(label(), "00:05");
  EXPECT_TRUE(launched().empty());
  EXPECT_EQ(ops("openUrl"), 0u);
  EXPECT_EQ(h->host().virtualExecutor().liveTimerCount(app::kActivityAllowedAppTimerLabel), 0u);
  EXPECT_EQ(
      count("could not open the allowed application - Calendar (no installed application has that name)"), 1);
  EXPECT_EQ(
      count("none of the applications of Plan your day could be opened (Calendar, Notes): it is timed on the "
            "blocking window"),
      1);
  // Nothing is hidden while it counts, and it ends as a timed habit does.
  sim::Machine m = h->machine();
  // The same application is hidden in the previous test. Here no check is running, so it may stay
  // in front for the whole count.
  m.runningApplications.push_back({"Games", "/Applications/Games.app", 302, "com.example.games"});
  h->setMachine(m);
  h->setFrontApplication("/Applications/Games.app");
  h->advance(5);
  EXPECT_EQ(ops("hide"), 0u);
  EXPECT_EQ(morningOvers(), 1);

  // One of them installed is enough for the mode.
  m = h->machine();
  // Calendar is still missing, yet the mode applies. With a single application opened there is no
  // second launch, and the address is opened too.
  m.installedApplications = {{kNotes, "Notes"}};
  h->setMachine(m);
  startHabit(plan);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_EQ(app::currentHabitPlaying, std::optional<app::habit>(plan));
  EXPECT_EQ(launched(), (std::vector<std::string>{kNotes}));
  EXPECT_EQ(ops("openUrl"), 1u);
}

// These functions need no running program, so the test uses no fixture.
TEST(ActivityApps, KeysAndAddresses) {
  // The key is the last part of the path without its .app ending and in lower case; a trailing
  // slash makes no difference.
  EXPECT_EQ(app::applicationKey("/Applications/Google Chrome.app"), "google chrome");
  EXPECT_EQ(app::applicationKey("/System/Library/CoreServices/Finder.app/"), "finder");
  EXPECT_EQ(app::allowedAddressToOpen("docs.example.com"),
            std::optional<std::string>("https://docs.example.com"));
  // An address that already has a scheme, in whatever letter case, comes back unchanged.
  EXPECT_EQ(app::allowedAddressToOpen("HTTPS://docs.example.com"),
            std::optional<std::string>("HTTPS://docs.example.com"));
  EXPECT_EQ(app::durationText(-1, app::DurationForm::countDown), "00:00");
  // 3725 seconds lose the full hour, and the remaining 125 read as 02:05.
  EXPECT_EQ(app::durationText(3600 + 125, app::DurationForm::countDown), "02:05");
}

}  // namespace
