// The quit road: the status menu's Quit, the quit window's count-down and its gate, the reason
// screen's steps, and each reason's records and the program's end.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/leaving/abortingCountDownVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/leaving/quittingConfirmVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/menuViewController.h"
#include "platform/ui/text_role.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

// The simulated routes answer at this address, and the post that the program sends is compared
// with it.
constexpr const char* kHook = "https://hooks.example.com/catch/quorvel";

// The tests act partly through the harness, as a user would, and partly on the program's own
// screen objects, which they reach through its globals. Calls that drive those objects go through
// onMain. The helpers that read the quit window's content need Quit to have been pressed first,
// and those that read the reason screen need reasonScreen().
class QuitRoadTest : public support::DayOfUseTest {
 protected:
  // 09:00 on a day whose morning routine is done; nothing is on screen until the 09:50 break.
  void idle(const std::function<void(support::Harness&)>& before = {}) {
    // The callback is passed on to the launch, which lets a test add its network routes to the
    // harness.
    support::HarnessOptions o;
    o.start = "2024-01-02 09:00:00";
    launchUsedBefore(o, settings, "2024-01-02 07:30:00", before);
  }
  void quit() {
    // This calls the menu item's handler directly, so it also works while the quit window is
    // already up.
    onMain([] { app::menuViewControllerObj()->btnQuitClicked(); });
  }
  // The controller may not exist before the first Quit; the null result lets the visibility check
  // answer false instead of failing.
  ui::Window* quitWindow() { return app::quittingWcObj ? app::quittingWcObj->window() : nullptr; }
  bool quitWindowVisible() { return quitWindow() && quitWindow()->isVisible(); }
  // Unlike quitWindow(), this does not check for a missing controller.
  std::shared_ptr<ui::ViewController> content() { return app::quittingWcObj->contentViewController(); }
  std::string seconds() { return app::quitCountDownVcObj->lblSeconds->stringValue(); }
  // Through the count-down to the reason screen.
  void reasonScreen() {
    quit();
    h->advance(app::kQuitCountDownSeconds);
    // Comparing the content with the reason screen's object shows that the count-down has handed
    // over. A failure here ends only this helper, not the test that called it.
    ASSERT_EQ(content(), app::quittingConfirmVcObj);
  }
  app::quittingConfirmVc& reason() { return *app::quittingConfirmVcObj; }
  // Which of the six changing controls show, in the order scrollView, lblDescription, lblTimer,
  // btnQuit, lblTitleEmail, textFieldEmail.
  std::vector<bool> shown() {
    // Each entry is true for a control that shows, the reverse of isHidden(). The expected lists
    // in the tests depend on this order, so a control added here must be added to each of them.
    app::quittingConfirmVc& r = reason();
    return {!r.scrollView->isHidden(), !r.lblDescription->isHidden(), !r.lblTimer->isHidden(),
            !r.btnQuit->isHidden(),    !r.lblTitleEmail->isHidden(),  !r.textFieldEmail->isHidden()};
  }
  // The identifiers of the views under `root` that reach out of the quit window's content.
  std::vector<std::string> outsideTheWindow(const ui::View& root) {
    std::vector<std::string> out;
    // The content view's bounds are the limit, not the window's frame, so a title bar does not
    // count as room.
    const ui::Rect content = quitWindow()->contentView()->bounds();
    // A std::function, because the lambda has to call itself for the subviews. Hidden views are
    // measured like the others, so a control that shows only later must fit already.
    std::function<void(const ui::View&)> walk = [&](const ui::View& v) {
      const ui::Rect f = v.frameInWindow();
      // A view whose edge just touches the limit still counts as inside.
      if (f.minX() < content.minX() || f.minY() < content.minY() || f.maxX() > content.maxX() ||
          f.maxY() > content.maxY())
        out.push_back(v.identifier());
      for (const auto& sub : v.subviews()) walk(*sub);
    };
    // The walk starts at the root's children; the root itself is not measured.
    for (const auto& sub : root.subviews()) walk(*sub);
    return out;
  }
  // Looks for the text anywhere in a line, in the debug log first and then in the console output.
  // The tests use it to show that what the user typed is in neither.
  bool logMentions(const std::string& text) {
    for (const auto& line : h->debugLog())
      if (line.find(text) != std::string::npos) return true;
    for (const auto& line : h->console())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // The same document is given to the launch and later expected inside the post, so the two cannot
  // drift apart.
  const json settings =
      support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                           json::array({habitJson("Walk", 30)}));
};

TEST_F(QuitRoadTest, QuitCountsDownTenSecondsAndHandsOverInTheSameWindow) {
  idle();
  quit();
  EXPECT_EQ(count("menu item Quit clicked by user"), 1);
  EXPECT_EQ(count("Showing quit window"), 1);
  ASSERT_TRUE(quitWindowVisible());
  EXPECT_EQ(content(), app::quitCountDownVcObj);
  // With the closable bit off, the window has no close button to get round the count-down.
  EXPECT_EQ(quitWindow()->styleMask() & ui::StyleMask::closable, 0u);
  EXPECT_EQ(quitWindow()->levelKey(), ui::WindowLevelKey::popUpMenu);
  EXPECT_EQ(outsideTheWindow(*app::quitCountDownVcObj->view()), std::vector<std::string>{});
  EXPECT_EQ(seconds(), "00:10");
  // One millisecond short of a full second the label must not have changed; the next step
  // completes the second and takes it to 00:09.
  h->advance(0.999);
  EXPECT_EQ(seconds(), "00:10");
  h->advance(0.001);
  EXPECT_EQ(seconds(), "00:09");

  // A second Quit while the window shows only says so: the count goes on.
  h->advance(4);
  quit();
  EXPECT_EQ(count("Quit window already visible"), 1);
  // Still one showing, so the second Quit did not open the window again. Five seconds have now
  // passed since the first, hence 00:05; a restarted count would read higher.
  EXPECT_EQ(count("Showing quit window"), 1);
  EXPECT_EQ(seconds(), "00:05");

  // Nine seconds in all: the last moment at which the count-down is still the window's content.
  h->advance(4);
  EXPECT_EQ(seconds(), "00:01");
  EXPECT_EQ(content(), app::quitCountDownVcObj);
  // The tenth second both takes the label to 00:00 and swaps the content, while the window stays
  // up.
  h->advance(1);
  EXPECT_EQ(seconds(), "00:00");
  ASSERT_EQ(content(), app::quittingConfirmVcObj);
  EXPECT_TRUE(quitWindowVisible());
  EXPECT_EQ(outsideTheWindow(*app::quittingConfirmVcObj->view()), std::vector<std::string>{});
  // No reason is chosen in advance; the first item is the prompt.
  EXPECT_EQ(reason().popUpBtnReasons->indexOfSelectedItem(), 0);
  EXPECT_TRUE(h->isRunning());
}

TEST_F(QuitRoadTest, CancelClosesTheWindowAndTheNextQuitCountsFromTenAgain) {
  idle();
  quit();
  // Half a second before the hand-over, the latest kind of moment at which Cancel still has to
  // work.
  h->advance(9.5);
  ASSERT_TRUE(h->click("btnCancelAbort"));
  EXPECT_FALSE(quitWindowVisible());
  // These seconds run past the point where the first count would have ended. A timer that outlived
  // Cancel would swap the content here.
  h->advance(5);
  EXPECT_EQ(content(), app::quitCountDownVcObj);
  EXPECT_FALSE(quitWindowVisible());

  quit();
  EXPECT_EQ(count("Showing quit window"), 2);
  EXPECT_TRUE(quitWindowVisible());
  EXPECT_EQ(seconds(), "00:10");
  // One second must take off exactly one: a timer left over from the first round would make the
  // count run faster.
  h->advance(1);
  EXPECT_EQ(seconds(), "00:09");
  h->advance(9);
  EXPECT_EQ(content(), app::quittingConfirmVcObj);
}

TEST_F(QuitRoadTest, AStoredPasswordLaysTheQuitWindowsOwnGateAndNothingCounts) {
  idle();
  // Only the value's presence counts, whatever it holds.
  h->defaults().set(app::kUserdefaultsAppPassword, os::Value::integer(7));
  // The window opens as usual, but the gate lies over the count-down and holds it.
  quit();
  EXPECT_EQ(count("Showing enter password view from quit"), 1);
  auto gate = app::quitCountDownVcObj->enterPasswordVcObj;
  ASSERT_NE(gate, nullptr);
  // Its own instance, not the blocking window's.
  EXPECT_FALSE(app::screenControllers().enterPasswordVcObj.value == gate);
  const auto& countDownView = app::quitCountDownVcObj->view();
  // The gate has to be a child of the count-down's view, the last among its subviews so that it is
  // drawn on top, and as large as the view's bounds so that it covers all of it.
  ASSERT_EQ(gate->view()->superview(), countDownView.get());
  EXPECT_EQ(countDownView->subviews().back(), gate->view());
  EXPECT_EQ(gate->view()->frame(), countDownView->bounds());
  EXPECT_EQ(seconds(), "00:10");
  // Three times the length of the count-down, and the label has not moved.
  h->advance(30);
  EXPECT_EQ(seconds(), "00:10");
  EXPECT_EQ(content(), app::quitCountDownVcObj);

  // Once the gate lets the user through, the ten seconds run.
  onMain([] { app::quitCountDownVcObj->startTimer(); });
  // The timer was started directly, without typing into the gate; a full ten seconds follow, so
  // the time spent behind the gate was not taken off.
  h->advance(10);
  EXPECT_EQ(content(), app::quittingConfirmVcObj);
}

TEST_F(QuitRoadTest, CountDownTextsFallBackSectionBySection) {
  idle();
  // The three long texts are the built-in ones, expected wherever the document gives no usable
  // string.
  const std::string message =
      "While you wait, reflect on why you\u2019re doing this. If it was because your morning routine was too "
      "ambitious, perhaps scale it back to only be a few minutes long so that it\u2019s easier to do it than "
      "not "
      "do it. If you\u2019re aborting because the app is broken, really sorry!!";
  const std::string subTitle =
      "Are you sure you want to give up on your habits? Please take 10 seconds to reflect on whether you are "
      "serious about quitting.";
  const std::string cancel = "I didn\u2019t mean it. Let me do my habits!";
  struct Case {
    const char* what;
    json document;
    std::vector<std::string> texts;  // title, subtitle, message, please-email, button
  };
  // The second case puts a number where a section is expected, so all of that section's texts fall
  // back. In the third only the message is a number: it alone keeps its built-in text, while its
  // neighbours take the document's.
  const Case cases[] = {
      {"no quitInfo", json::object(), {"Quitting..", subTitle, message, "Please email", cancel}},
      {"quitInfo without quittingCountDownInfo",
       {{"quitInfo", {{"quittingCountDownInfo", 3}}}},
       {"Quitting..", subTitle, message, "Please email", cancel}},
      {"both, some values no strings",
       {{"quitInfo",
         {{"quittingTitle", "Bye.."},
          {"quittingCountDownInfo",
           {{"subTitle", "Sure?"},
            {"message", 4},
            {"pleaseEmailText", "Mail"},
            {"buttonQuitCancelText", "Stay"}}}}}},
       {"Bye..", "Sure?", message, "Mail", "Stay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The document is replaced and the screen built in one turn on the main thread, so the screen
    // reads the case's own document.
    onMain([&c] {
      app::configjson = c.document;
      // The texts are read once, when a screen first loads: a fresh one under each document.
      auto fresh = std::make_shared<app::quitCountDownVc>();
      (void)fresh->view();
      // The order is that of the texts in Case, and comparing whole lists shows all five at once
      // when one differs.
      EXPECT_EQ(
          (std::vector<std::string>{fresh->lblTitle->stringValue(), fresh->lblSubtile->stringValue(),
                                    fresh->lblMessage->stringValue(), fresh->lblPleaseEmail->stringValue(),
                                    fresh->btnCancelAbort->title()}),
          c.texts);
      // The address does not come from these sections, so it is the same in each case.
      EXPECT_EQ(fresh->lblEmailId->stringValue(), app::emailID);
    });
  }
}

// Their outlet's name reads as body text; the role makes the presenter draw them large.
TEST_F(QuitRoadTest, BothCountDownsTimeLabelsReadAsTimers) {
  idle();
  onMain([] {
    auto quitting = std::make_shared<app::quitCountDownVc>();
    auto aborting = std::make_shared<app::abortingCountDownVc>();
    // Both screens are handled through their common base, whose label is under test. The shared
    // pointers above keep them alive through the loop.
    for (app::countDownScreen* screen : {static_cast<app::countDownScreen*>(quitting.get()),
                                         static_cast<app::countDownScreen*>(aborting.get())}) {
      (void)screen->view();
      // The identifier is checked with the role, because the role must hold although the name does
      // not suggest it.
      EXPECT_EQ(screen->lblSeconds->identifier(), "lblSeconds");
      EXPECT_EQ(ui::textRoleOf(*screen->lblSeconds), ui::TextRole::timer);
    }
  });
}

TEST_F(QuitRoadTest, TheReasonScreensStepsShowWhatEachReasonNeeds) {
  idle();
  reasonScreen();
  EXPECT_EQ(reason().popUpBtnReasons->itemTitles(),
            (std::vector<std::string>{"Select a reason", "I've got an emergency", "The app is broken",
                                      "Something else"}));
  // Before a reason is chosen only the prompt's pop-up is offered, and none of the six controls
  // shows.
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false, false}));
  EXPECT_FALSE(reason().btnQuit->isEnabled());

  ASSERT_TRUE(h->choose("popUpBtnReasons", "The app is broken"));
  // This reason shows everything but the timer, which belongs to the wait after the choice is
  // final.
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, true, true, true}));
  EXPECT_TRUE(reason().popUpBtnReasons->isEnabled());
  EXPECT_EQ(reason().lblDescription->stringValue(),
            "Oh no! We're really sorry. Can you please let us know what happened?\uFE61");
  // The button is visible but stays off until there is an explanation.
  EXPECT_FALSE(reason().btnQuit->isEnabled());
  // A single space is enough to turn the button on: the text is not trimmed, only tested for being
  // empty.
  ASSERT_TRUE(h->type("textView", " "));
  EXPECT_TRUE(reason().btnQuit->isEnabled());
  // Emptying the box turns the button off again, so the state follows each edit and not just the
  // first.
  ASSERT_TRUE(h->type("textView", ""));
  EXPECT_FALSE(reason().btnQuit->isEnabled());
  // Text and address are filled in here so that the next choice has something to clear.
  ASSERT_TRUE(h->type("textView", "It froze"));
  ASSERT_TRUE(h->type("textFieldEmail", "me@example.com"));

  // Another reason empties what was typed.
  ASSERT_TRUE(h->choose("popUpBtnReasons", "Something else"));
  EXPECT_EQ(reason().textView->string(), "");
  EXPECT_EQ(reason().textFieldEmail->stringValue(), "");
  EXPECT_FALSE(reason().btnQuit->isEnabled());
  EXPECT_EQ(reason().lblDescription->stringValue(),
            "Can you tell us why you want to stop getting habit + break notifications?\uFE61");

  // Going back to the prompt hides all six controls again.
  ASSERT_TRUE(h->choose("popUpBtnReasons", "Select a reason"));
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false, false}));
  EXPECT_FALSE(reason().btnQuit->isEnabled());

  // Chosen last because it cannot be taken back: the pop-up is disabled and the wait starts
  // without a button press.
  ASSERT_TRUE(h->choose("popUpBtnReasons", "I've got an emergency"));
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true, false, false, false}));
  EXPECT_FALSE(reason().popUpBtnReasons->isEnabled());
  EXPECT_EQ(reason().lblTimer->stringValue(), "00:05");
  EXPECT_EQ(reason().lblDescription->stringValue(),
            "Uh oh! Hope everything is ok. Restoring access immediately and quitting app.");
  // Four of the five seconds, which leaves 00:01 and the program still running.
  h->advance(4);
  EXPECT_EQ(reason().lblTimer->stringValue(), "00:01");
  EXPECT_TRUE(h->isRunning());
}

// Each reason's end, under item titles the document replaced: the records carry the built-in
// reasons all the same.
TEST_F(QuitRoadTest, EachReasonLeavesItsRecordsAndEndsTheProgram) {
  // The item is an index into the pop-up's list, and a null typed text marks the emergency, which
  // has no box or button to use.
  struct Case {
    int item;
    const char* typed;
    const char* email;
    const char* logLine;
    std::optional<std::string> row;  // the statistics row, none for the post
  };
  // The times add up from 09:00:00: the emergency takes ten seconds of count-down and five of
  // waiting, giving 09:00:15. The third case adds five seconds spent on the form, giving 09:00:20.
  // Its text holds a comma and a line break, so the row wraps it in quotes.
  const Case cases[] = {
      {1, nullptr, nullptr, "App Quit - I've got an emergency",
       "Quit,2024-01-02 09:00:15,,,,,,,,I've got an emergency,"},
      {2, "It froze,\nthen crashed", "me@example.com", "App Quit - The app is broken", std::nullopt},
      {3, "Too busy, sorry\nreally", "me@example.com", "App Quit - Something else",
       "Quit,2024-01-02 09:00:20,,,,,,,,Something else,\"Too busy, sorry\nreally\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logLine);
    // Each case launches the program anew, since each ends it. The route's half-second delay
    // leaves a gap in which the program can be seen waiting for the answer.
    idle([](support::Harness& hh) {
      hh.host().addRoute({.method = "POST", .url = kHook, .status = 200, .body = "1", .delay = 0.5});
    });
    onMain([] {
      app::configjson = json{{"quitInfo",
                              {{"quittingConfirmInfo",
                                {{"dropDown_1", {{"title", "Notfall"}}},
                                 {"dropDown_2", {{"title", "Kaputt"}}},
                                 {"dropDown_3", {{"title", "Anderes"}}}}}}}};
    });
    reasonScreen();
    // The empty first entry stands in the prompt's place, so that the indexes match the pop-up's.
    const std::vector<std::string> titles = {"", "Notfall", "Kaputt", "Anderes"};
    // Choosing goes by title, so this first makes sure that the title sits at the index the case
    // means.
    ASSERT_EQ(reason().popUpBtnReasons->itemTitles()[static_cast<size_t>(c.item)],
              titles[static_cast<size_t>(c.item)]);
    ASSERT_TRUE(h->choose("popUpBtnReasons", titles[static_cast<size_t>(c.item)]));
    if (c.typed) {
      ASSERT_TRUE(h->type("textView", c.typed));
      ASSERT_TRUE(h->type("textFieldEmail", c.email));
      // Time spent on the form before pressing Quit; the third case's row time includes it.
      h->advance(5);
      ASSERT_TRUE(h->click("btnQuit"));
      // After the press only the closing message and the timer are left, and the form is gone.
      EXPECT_EQ(shown(), (std::vector<bool>{false, true, true, false, false, false}));
      EXPECT_FALSE(reason().popUpBtnReasons->isEnabled());
      EXPECT_FALSE(h->canClick("btnQuit"));
      EXPECT_EQ(reason().lblDescription->stringValue(),
                "We hope you will start the habits back soon! See you soon.");
    }
    // Counted just before the wait ends, so that earlier requests do not disturb the comparison
    // below.
    const size_t requestsBefore = h->requests().size();
    h->advance(4);
    EXPECT_TRUE(h->isRunning());
    EXPECT_EQ(reason().lblTimer->stringValue(), "00:01");
    // Nothing is recorded while the wait still runs; the last second brings the log line.
    EXPECT_EQ(count(c.logLine), 0);
    h->advance(1);
    EXPECT_EQ(count(c.logLine), 1);
    // A reason that writes a row quits at the end of the wait. The one that posts has not yet
    // reached its quit, so its count is still zero.
    EXPECT_EQ(count("App quit clicked by user"), c.row ? 1 : 0);
    if (c.row) {
      EXPECT_FALSE(h->isRunning());
      ASSERT_FALSE(h->statisticsRows().empty());
      EXPECT_EQ(h->statisticsRows().back(), *c.row);
      // These two reasons send nothing over the network.
      EXPECT_EQ(h->requests().size(), requestsBefore);
    } else {
      ASSERT_EQ(h->requests().size(), requestsBefore + 1);
      const os::HttpRequest& post = h->requests().back();
      EXPECT_EQ(post.method, "POST");
      EXPECT_EQ(post.url, kHook);
      // The reason in the post is the built-in English one, although the pop-up showed "Kaputt".
      // The JSON library keeps an object's keys sorted, so the dumped text can be compared as a
      // whole.
      const json expected = {{"emailAddress", c.email},  {"feedback", c.typed},
                             {"macOSVersion", "6.1.0"},  {"quitReason", "The app is broken"},
                             {"settingsJSON", settings}, {"usageStartDate", "2024-01-02"}};
      // The body may be absent, so it is checked before it is read.
      ASSERT_TRUE(post.body);
      EXPECT_EQ(*post.body, expected.dump());
      // The program waits for the post's end, then quits.
      EXPECT_TRUE(h->isRunning());
      // Exactly the route's delay: the answer arrives and the program ends.
      h->advance(0.5);
      EXPECT_FALSE(h->isRunning());
      EXPECT_EQ(count("App quit clicked by user"), 1);
      // The post takes the place of the statistics row, so no row may hold a quit entry.
      for (const auto& row : h->statisticsRows()) EXPECT_EQ(row.find("Quit,"), std::string::npos) << row;
    }
    // Whatever the reason, the launch agent is unloaded once and persistently. A missing flag
    // reads as false and fails the check too.
    auto unloads = h->platformOperations("launchAgentUnload");
    ASSERT_EQ(unloads.size(), 1u);
    EXPECT_EQ(unloads[0].value("persistent", false), true);
    // Quitting must be final, with no request to start the program again.
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
    EXPECT_EQ(count("Application Will Terminate"), 1);
    // The emergency's case has null pointers here, which must not be turned into strings.
    if (c.typed) {
      EXPECT_FALSE(logMentions(c.typed));
      EXPECT_FALSE(logMentions(c.email));
    }
  }
}

TEST_F(QuitRoadTest, TheAppIsBrokenQuitsOnceThePostHasEndedHoweverItEnds) {
  struct Case {
    // A case without a route leaves the address unanswered, and its post fails at once.
    const char* what;
    std::optional<sim::Route> route;
    double endsAfter;  // seconds after the wait
  };
  // The last route would answer only after 600 seconds, so it is the client's own time-out at 30
  // that ends the post. An error, a 500 and a time-out all have to lead to the same end as a good
  // answer.
  const Case cases[] = {
      {"unreachable", std::nullopt, 0},
      {"refused with an error", sim::Route{.method = "POST", .url = kHook, .error = "offline", .delay = 2},
       2},
      {"answers 500", sim::Route{.method = "POST", .url = kHook, .status = 500, .delay = 1}, 1},
      {"silent: the client's 30 s time-out", sim::Route{.method = "POST", .url = kHook, .delay = 600}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    idle([&c](support::Harness& hh) {
      if (c.route) hh.host().addRoute(*c.route);
    });
    reasonScreen();
    ASSERT_TRUE(h->choose("popUpBtnReasons", "The app is broken"));
    ASSERT_TRUE(h->type("textView", "x"));
    ASSERT_TRUE(h->click("btnQuit"));
    // The button is off from its press: one wait, one post.
    EXPECT_FALSE(reason().btnQuit->isEnabled());
    // Calling the handler directly gets past the disabled button, as a second press already on its
    // way would. It must start neither another wait nor another post.
    onMain([] { app::quittingConfirmVcObj->btnQuitClicked(); });
    h->advance(app::kQuitWaitSeconds);
    // The reason is logged once the wait is over, whether or not the post has ended.
    EXPECT_EQ(count("App Quit - The app is broken"), 1);
    if (c.endsAfter > 0) {
      // Stops a quarter of a second before the post's end, 29.75 seconds in for the time-out, to
      // show that the program does not leave early. The timer stays at 00:00 meanwhile, and the
      // last quarter then ends it.
      h->advance(c.endsAfter - 0.25);
      EXPECT_TRUE(h->isRunning());
      EXPECT_EQ(reason().lblTimer->stringValue(), "00:00");
      h->advance(0.25);
    }
    EXPECT_FALSE(h->isRunning());
    EXPECT_EQ(count("App quit clicked by user"), 1);
    // Only posts are counted, so other requests the program may make do not matter.
    size_t posts = 0;
    for (const auto& r : h->requests()) posts += r.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 1u);
  }
}

}  // namespace
