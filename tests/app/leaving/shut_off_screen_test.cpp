// The night shut-off screen: its steps, its texts and times, the emergency unlock's reflection,
// Cancel and Unlock, the post it sends and the unlock that follows it whatever the post does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/leaving/shutOffTimeVc.h"
#include "app/leaving/shut_off_steps.h"
#include "app/routine/ViewController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/os/value.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"

namespace {

using app::CURRENTSTATE;
using app::ShutOffEffect;
using app::ShutOffEvent;
using nlohmann::json;

// Drives the shut-off steps first as a bare state machine, then through the real screen on a
// simulated machine whose clock the tests move by hand. The fixture launches two seconds before
// 22:00, crosses the hour and clicks Continue, so a screen test begins in the wind-down view. From
// there control runs through the emergency reflection, the offer to unlock and the five-second
// unlocking, with a post sent on the Unlock click. The screen reads shared app state such as the
// times and configjson, so a test that changes these for the view on show does it on the main
// thread and calls resetView() afterwards.
constexpr const char* kHook = "https://hooks.example.com/catch/quorvel";
// The built-in text with both times already filled in, so it holds only for the 22:00 and 07:05
// that SetUp() configures.
constexpr const char* kWindDown =
    "You told me you wanted to stay off your computer from 22:00 to 07:05. Enjoy your evening and sleep "
    "well. Look "
    "forward to helping you with your morning routine tomorrow.";
constexpr const char* kUnlocking =
    "Sorry to hear that something bad has happened and you absolutely need to use your computer late at "
    "night. "
    "We\u2019re unlocking your machine now. Your morning routine will still activate at 07:05. Hope "
    "you\u2019re "
    "able to catch up on sleep during the day.\n\n\nUnlocking in";

// --- the steps, apart from the views --------------------------------------------------------------

TEST(ShutOffSteps, EachEventInEachStep) {
  // A row replays the events of before on a new ShutOffSteps, sends event last, and checks the
  // effect returned and the step reached.
  struct Case {
    const char* what;
    std::vector<ShutOffEvent> before;  // from a fresh screen
    ShutOffEvent event;
    // Passed with the events of before as well as with the last one, so a row cannot change it
    // halfway.
    bool passwordStored;
    ShutOffEffect effect;
    int64_t step;
  };
  // Short names keep the rows readable as sequences. Most rows enter the reflection by A rather
  // than G, because G depends on whether a password is stored and A does not.
  const auto G = ShutOffEvent::getAccessNow, A = ShutOffEvent::accessGranted, U = ShutOffEvent::unlockButton,
             E = ShutOffEvent::countDownEnded, S = ShutOffEvent::shown;
  // Step 2 covers both the offer and the running unlocking, so the effect tells them apart: after
  // S, A, E a press gives unlocking at step 2, a second press gives none, and the next E gives
  // unlock and step 3.
  const Case cases[] = {
      {"shown", {}, S, false, ShutOffEffect::windDownView, 0},
      {"get access, no password", {S}, G, false, ShutOffEffect::emergencyView, 1},
      {"get access, a password stored", {S}, G, true, ShutOffEffect::passwordGate, 0},
      {"the gate accepts", {S, G}, A, true, ShutOffEffect::emergencyView, 1},
      {"a button click in the wind-down view", {S}, U, false, ShutOffEffect::none, 0},
      {"Cancel during the reflection", {S, A}, U, false, ShutOffEffect::relock, 0},
      {"get access again during the reflection", {S, A}, A, false, ShutOffEffect::none, 1},
      {"the reflection ends", {S, A}, E, false, ShutOffEffect::offerUnlock, 2},
      {"Unlock", {S, A, E}, U, false, ShutOffEffect::unlocking, 2},
      {"Unlock pressed again", {S, A, E, U}, U, false, ShutOffEffect::none, 2},
      {"the unlocking ends", {S, A, E, U}, E, false, ShutOffEffect::unlock, 3},
      {"a click once unlocked", {S, A, E, U, E}, U, false, ShutOffEffect::none, 3},
      {"shown again the next night", {S, A, E, U, E}, S, false, ShutOffEffect::windDownView, 0},
      {"a new attempt after a Cancel", {S, A, U}, G, false, ShutOffEffect::emergencyView, 1},
      {"Unlock offered, the screen shown anew", {S, A, E}, S, false, ShutOffEffect::windDownView, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for every row, so no step or pressed button carries over from the row before.
    app::ShutOffSteps steps;
    // The effects on the way are ignored here; they are checked by the rows where the same event
    // comes last.
    for (ShutOffEvent e : c.before) steps.handle(e, c.passwordStored);
    EXPECT_EQ(steps.handle(c.event, c.passwordStored), c.effect);
    EXPECT_EQ(steps.step(), c.step);
  }
}

// Seconds are cut off, not rounded: 7:05:59 still reads 07:05.
TEST(ShutOffClockText, HourAndMinuteWithTwoDigitsUnsetIsMidnight) {
  EXPECT_EQ(app::shutOffClockText(app::Time{22, 0, 0}), "22:00");
  EXPECT_EQ(app::shutOffClockText(app::Time{7, 5, 59}), "07:05");
  EXPECT_EQ(app::shutOffClockText(std::nullopt), "00:00");
}

// --- the screen on the simulated machine -----------------------------------------------------------

class ShutOffScreenTest : public support::DayOfUseTest {
 protected:
  // The day from 07:05 to 22:00 without an evening routine: at 22:00 the focus summary, and its
  // Continue puts up the shut-off screen.
  void SetUp() override {
    support::HarnessOptions o;
    // Two seconds before the shut-off time, so that the program itself lives through 22:00 instead
    // of starting after it.
    o.start = "2024-01-02 21:59:58";
    json settings = support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                         json::array({support::habitJson("Walk", 30)}));
    // The expected texts and the stored date in these tests spell out 07:05 and 22:00, so changing
    // either setting means changing them too.
    settings["startTime"] = "07:05";
    settings["shutOffTime"] = "22:00";
    // before() is virtual and called from SetUp(), not from a constructor, so the override of a
    // derived fixture is the one that runs.
    launchUsedBefore(o, settings, "2024-01-02 07:05:00",
                     [this](support::Harness& harness) { before(harness); });
    ASSERT_TRUE(h->advanceTo("2024-01-02 22:00:03"));
    ASSERT_TRUE(h->click("btnContinue"));
    // A failed ASSERT here makes googletest skip the test body, which would otherwise look for the
    // controls of a screen that is not up.
    ASSERT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  }
  virtual void before(support::Harness&) {}

  // Asked for on each call instead of being kept in a member, because some tests run SetUp() again
  // in the middle.
  app::shutOffTimeVc& screen() { return *app::shutOffTimeVcObj(); }
  // A missing field yields a readable marker, so the comparison fails with a message rather than
  // on a null pointer.
  std::string text(const char* id) {
    auto* field = h->find<ui::TextField>(id);
    return field ? field->stringValue() : "(not shown)";
  }
  std::string title(const char* id) { return h->find<ui::Button>(id)->title(); }
  // Looks at the ancestors too: a control inside a hidden container counts as not shown. The
  // control must exist, hidden or not.
  bool shown(const char* id) { return !h->find(id)->isHiddenOrHasHiddenAncestor(); }
  int posts() {
    int n = 0;
    // The condition adds 1 or 0, so requests to other addresses or with other methods do not
    // count.
    for (const auto& r : h->requests()) n += r.method == "POST" && r.url == kHook;
    return n;
  }
  // Takes the last request of whatever kind, so call it right after the click that posts and
  // before anything else can send.
  json lastPost() { return json::parse(*h->requests().back().body); }
  // Both halves are needed: the state has to be back at _NOTHING_ and no blocking window may be
  // left over the desktop.
  bool unlocked() { return app::currentState == CURRENTSTATE::_NOTHING_ && !blockingWindowVisible(); }
  // Get access now, the thirty seconds, Unlock.
  void throughTheReflection() {
    ASSERT_TRUE(h->click("btnGetAccessNow"));
    // Uses the program's own constant, so the helper follows a change of the length; the tests
    // that check the label spell out 30 seconds.
    h->advance(app::kShutOffReflectionSeconds);
    // The same button reads "Cancel" until the reflection ends, and a click too early would lock
    // again instead of unlocking.
    ASSERT_EQ(title("btnUnlock"), "Unlock");
  }
};

TEST_F(ShutOffScreenTest, TheWholeUnlockWithItsTextsAndTimes) {
  EXPECT_EQ(text("lblTitle"), "Time to wind down");
  EXPECT_EQ(text("lblSubTitle"), kWindDown);
  EXPECT_EQ(title("btnGetAccessNow"), "Get access now");
  EXPECT_EQ(h->find<ui::ImageView>("imgViewGif")->image()->name, "Yawn_small");
  // These controls are already in the window during the wind-down and are merely hidden, which is
  // why shown() can look them up.
  for (const char* id : {"lbl2", "scrollView", "btnUnlock", "lbltimer"}) EXPECT_FALSE(shown(id)) << id;
  // The title is shifted by 80 while the image is there, and returns to 0 in the emergency view,
  // which has none.
  EXPECT_EQ(screen().titleCenter->constant(), 80);

  ASSERT_TRUE(h->click("btnGetAccessNow"));
  EXPECT_EQ(screen().step(), 1);
  EXPECT_EQ(text("lblTitle"), "Emergency?");
  EXPECT_EQ(
      text("lblSubTitle"),
      "Are you sure you want to do this? Using your computer late at night could mess up your sleep. Please "
      "take 30 seconds to reflect on whether this is really an emergency or whether it can wait.");
  EXPECT_EQ(text("lbl2"), "Feel free to write an explanation here:");
  // The full time is written at once, not after the first tick.
  EXPECT_EQ(text("lbltimer"), "00:30");
  EXPECT_EQ(title("btnUnlock"), "Cancel");
  EXPECT_FALSE(shown("btnGetAccessNow"));
  EXPECT_TRUE(shown("scrollView"));
  EXPECT_FALSE(h->find<ui::ImageView>("imgViewGif")->image().has_value());
  EXPECT_EQ(screen().titleCenter->constant(), 0);

  // 29.999 and then 0.002 seconds bracket the 30-second limit. With a thousandth of a second left
  // the label still reads 00:01 and the button is still Cancel.
  h->advance(29.999);
  EXPECT_EQ(text("lbltimer"), "00:01");
  EXPECT_EQ(title("btnUnlock"), "Cancel");
  h->advance(0.002);
  EXPECT_EQ(title("btnUnlock"), "Unlock");
  EXPECT_FALSE(shown("lbltimer"));
  EXPECT_EQ(screen().step(), 2);

  // Typed after the reflection has ended: the field stays open until Unlock is clicked, and its
  // text at that moment is what gets sent.
  ASSERT_TRUE(h->type("textView", "My flight leaves at six."));
  ASSERT_TRUE(h->click("btnUnlock"));
  EXPECT_EQ(text("lblSubTitle"), kUnlocking);
  EXPECT_EQ(text("lbl2"), "");
  EXPECT_EQ(text("lbltimer"), "00:05");
  EXPECT_FALSE(shown("btnUnlock"));
  EXPECT_FALSE(shown("scrollView"));
  // The post goes out on the click, before the five seconds run. The check is an ASSERT because
  // lastPost() needs a request to read.
  ASSERT_EQ(posts(), 1);
  const json body = lastPost();
  EXPECT_EQ(body["abortReason"], "Shutdown skipped");
  EXPECT_EQ(body["feedback"], "My flight leaves at six.");
  EXPECT_EQ(body["emailAddress"], "");

  // The same bracket around the five seconds: still locked at 4.999, unlocked at 5.001.
  h->advance(4.999);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  h->advance(0.002);
  EXPECT_TRUE(unlocked());
  EXPECT_EQ(screen().step(), 3);
  // The stored date is the start of the next morning, not the moment of the unlock, which here
  // falls shortly after 22:00.
  EXPECT_EQ(h->defaults().date(app::kUserdefaultsShutdownAborted),
            std::optional<os::Date>(support::at("2024-01-03 07:05:00")));
  // The screen leaves no log line or row of its own.
  EXPECT_EQ(count("Showing Shut Off screen."), 1);
  EXPECT_TRUE(h->statisticsRows().empty());
}

TEST_F(ShutOffScreenTest, ConfiguredTextsGetBothTimesWhereverTheirPlaceholdersStand) {
  onMain([] {
    // The subtitle holds <STARTTIME> twice, so replacing just the first occurrence would fail. The
    // 7 as a title stands for a value of the wrong type in an otherwise good section.
    app::configjson = json{
        {"shutOffTimeInfo",
         {{"title", "Bedtime"},
          {"subTitle", "Off <SHUTOFFTIME>-<STARTTIME>. Back at <STARTTIME>."},
          {"buttonAbortText", "Let me in"},
          {"shutOffAbortInfo", {{"title", 7}, {"buttonUnlockText", "Open up"}}},
          {"shutOffAbortDoneInfo", {{"subTitle", "See you at <STARTTIME>."}, {"unlockingText", "In"}}}}}};
    app::buttonCancelText = "Abbrechen";
    // The wind-down view is already drawn with the built-in texts; resetView() makes it read the
    // new ones.
    app::shutOffTimeVcObj()->resetView();
  });
  EXPECT_EQ(text("lblTitle"), "Bedtime");
  EXPECT_EQ(text("lblSubTitle"), "Off 22:00-07:05. Back at 07:05.");
  EXPECT_EQ(title("btnGetAccessNow"), "Let me in");
  ASSERT_TRUE(h->click("btnGetAccessNow"));
  // Not a text: the built-in title; the subsection stands, so the shared Cancel text.
  EXPECT_EQ(text("lblTitle"), "Emergency?");
  EXPECT_EQ(title("btnUnlock"), "Abbrechen");
  h->advance(30);
  EXPECT_EQ(title("btnUnlock"), "Open up");
  ASSERT_TRUE(h->click("btnUnlock"));
  // The subtitle and the unlocking text are joined by three line breaks, as in the built-in text.
  EXPECT_EQ(text("lblSubTitle"), "See you at 07:05.\n\n\nIn");

  // One of the two unlocking texts missing: the built-in one whole.
  SetUp();
  onMain([] {
    app::configjson = json{{"shutOffTimeInfo", {{"shutOffAbortDoneInfo", {{"subTitle", "See you."}}}}}};
  });
  // Also shows that the button falls back to "Unlock" when the configuration has no
  // shutOffAbortInfo.
  throughTheReflection();
  ASSERT_TRUE(h->click("btnUnlock"));
  EXPECT_EQ(text("lblSubTitle"), kUnlocking);
}

TEST_F(ShutOffScreenTest, UnsetTimesReadMidnight) {
  // The times are cleared after the launch, since the screen comes up by itself only with a
  // shut-off time set. Both then read 00:00, as shutOffClockText() gives for nullopt.
  onMain([] {
    app::startTime.reset();
    app::shutOffTime.reset();
    app::shutOffTimeVcObj()->resetView();
  });
  EXPECT_EQ(
      text("lblSubTitle"),
      "You told me you wanted to stay off your computer from 00:00 to 00:00. Enjoy your evening and sleep "
      "well. Look forward to helping you with your morning routine tomorrow.");
}

TEST_F(ShutOffScreenTest, ReducedMotionShowsNoImage) {
  onMain([] {
    app::kIsReducedMotion = true;
    app::shutOffTimeVcObj()->resetView();
  });
  // The image view itself remains; it just holds no image.
  EXPECT_FALSE(h->find<ui::ImageView>("imgViewGif")->image().has_value());
}

TEST_F(ShutOffScreenTest, CancelReLocksAndKeepsTheExplanationForTheNextAttempt) {
  ASSERT_TRUE(h->click("btnGetAccessNow"));
  ASSERT_TRUE(h->type("textView", "Need the boarding pass"));
  // Cancels in the middle, with 18 of the 30 seconds left.
  h->advance(12);
  ASSERT_TRUE(h->click("btnUnlock"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_EQ(screen().step(), 0);
  EXPECT_EQ(text("lblTitle"), "Time to wind down");
  EXPECT_TRUE(shown("btnGetAccessNow"));
  for (const char* id : {"lbl2", "scrollView", "btnUnlock", "lbltimer"}) EXPECT_FALSE(shown(id)) << id;
  // One line from the first showing and one from the re-lock, which shows the screen again.
  EXPECT_EQ(count("Showing Shut Off screen."), 2);
  // Longer than the 18 seconds left and the five of an unlocking together, so a countdown that
  // survived the Cancel would have time to act.
  h->advance(60);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_EQ(posts(), 0);

  // The next attempt starts from the whole reflection, the text still there.
  ASSERT_TRUE(h->click("btnGetAccessNow"));
  // A full 30 seconds again, not the 18 that were left.
  EXPECT_EQ(text("lbltimer"), "00:30");
  EXPECT_EQ(h->find<ui::TextView>("textView")->string(), "Need the boarding pass");
  h->advance(30);
  ASSERT_TRUE(h->click("btnUnlock"));
  EXPECT_EQ(lastPost()["feedback"], "Need the boarding pass");
}

TEST_F(ShutOffScreenTest, ACancelOnTheTickThatEndsTheReflectionNeverUnlocks) {
  ASSERT_TRUE(h->click("btnGetAccessNow"));
  // Leaves half a second, so the last tick falls inside the next advance, where the hook is
  // watching.
  h->advance(29.5);
  // Pressed right after the 00:00 label is written, while the reflection's end is on its way.
  bool pressed = false;
  sim::VirtualExecutor& executor = h->host().virtualExecutor();
  // Runs between two items of the queue, which is the one place where the label already reads
  // 00:00 but the end of the reflection has not been handled.
  executor.setAfterEachItem([&] {
    if (pressed || screen().lbltimer->stringValue() != "00:00") return;
    // Set before the click, so the hook does not press again should it run once more because of
    // it.
    pressed = true;
    ASSERT_EQ(screen().btnUnlock->title(), "Cancel");
    executor.runInMain([&] { screen().btnUnlockClicked(); });
  });
  h->advance(0.5);
  // The hook refers to local variables, so it is taken off before they go out of scope.
  executor.setAfterEachItem(nullptr);
  // Without this check the test would also pass if the moment never came and nothing was pressed.
  ASSERT_TRUE(pressed);
  // The end of the reflection arrives after the Cancel and must not lift the screen from step 0 to
  // the offer.
  EXPECT_EQ(screen().step(), 0);
  h->advance(60);
  EXPECT_EQ(screen().step(), 0);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_FALSE(shown("btnUnlock"));
  EXPECT_EQ(posts(), 0);
}

TEST_F(ShutOffScreenTest, UnlockPostsOnceAndUnlocksAfterFiveSecondsWhateverThePostDoes) {
  struct Case {
    const char* what;
    std::optional<sim::Route> route;
    const char* explanation;
  };
  // The middle row adds no route. The last one answers after 120 seconds, later than the roughly
  // 65 the test watches after the click, so the unlock cannot be waiting for it.
  const Case cases[] = {
      {"answered", sim::Route{.method = "POST", .url = kHook, .status = 200, .body = "1"},
       "Server down at work"},
      {"refused", std::nullopt, ""},
      {"silent", sim::Route{.method = "POST", .url = kHook, .status = 200, .body = "1", .delay = 120}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new launch for each row, so posts() starts from zero and the screen from the wind-down
    // view.
    SetUp();
    if (c.route) h->host().addRoute(*c.route);
    throughTheReflection();
    ASSERT_TRUE(h->type("textView", c.explanation));
    ASSERT_TRUE(h->click("btnUnlock"));
    EXPECT_FALSE(h->canClick("btnUnlock"));
    EXPECT_FALSE(h->find<ui::Button>("btnUnlock")->isEnabled());
    // Even a second press that still reached the screen sends nothing more.
    onMain([this] { screen().btnUnlockClicked(); });
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(lastPost()["feedback"], c.explanation);
    EXPECT_EQ(lastPost()["emailAddress"], "");
    h->advance(4.999);
    EXPECT_FALSE(unlocked());
    h->advance(0.002);
    EXPECT_TRUE(unlocked());
    // Nothing about the post shows.
    EXPECT_EQ(screen().lblSubTitle->stringValue(), kUnlocking);
    // Leaves time for a repeated post, of which there must be none.
    h->advance(60);
    EXPECT_EQ(posts(), 1);
  }
}

// The morning ends the night under a running unlock: the routine's screen stays.
TEST_F(ShutOffScreenTest, TheMorningStopsAnUnlockingLeftRunning) {
  // The reflection takes 30 seconds, so Unlock is clicked at about 07:05:00 and the unlocking
  // would end at about 07:05:05. The check at 07:05:04 finds the morning already there with the
  // countdown still due.
  ASSERT_TRUE(h->advanceTo("2024-01-03 07:04:30"));
  throughTheReflection();
  ASSERT_TRUE(h->click("btnUnlock"));
  ASSERT_TRUE(h->advanceTo("2024-01-03 07:05:04"));
  ASSERT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  // Carries the clock past 07:05:05, when a countdown left running would have closed the routine's
  // screen.
  h->advance(10);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_TRUE(blockingWindowVisible());
  // A completed unlock stores this date, so its absence shows that the unlock never took effect.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaultsShutdownAborted));
}

class ShutOffScreenWithPasswordTest : public ShutOffScreenTest {
  void before(support::Harness& harness) override {
    // The test never enters the password; it is enough that one is stored.
    harness.defaults().set(app::kUserdefaultsAppPassword, os::Value::string("any stored value"));
  }
};

// The gate itself lies over the window; the screen beneath keeps its wind-down view.
TEST_F(ShutOffScreenWithPasswordTest, GetAccessNowGoesToTheGateAndLeavesTheWindDownView) {
  ASSERT_TRUE(h->click("btnGetAccessNow"));
  EXPECT_EQ(screen().step(), 0);
  EXPECT_EQ(text("lblTitle"), "Time to wind down");
  EXPECT_FALSE(shown("lbltimer"));
  // Twice the reflection's length, to show that no countdown runs behind the gate.
  h->advance(60);
  EXPECT_EQ(screen().step(), 0);

  // Accepted: the gate goes on with the emergency view.
  onMain([this] { screen().getAccessNowClicked(); });
  // getAccessNowClicked() leads straight here although the password is still stored, whereas the
  // button's own click stopped at the gate.
  EXPECT_EQ(text("lblTitle"), "Emergency?");
  EXPECT_EQ(text("lbltimer"), "00:30");
}

}  // namespace
