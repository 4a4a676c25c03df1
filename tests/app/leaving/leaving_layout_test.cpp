// The ways out laid out for the display they cover: nothing above a control that appears or goes
// moves (a reason's panel, the gate's error), and all of it stays inside its window.
#include <gtest/gtest.h>

#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/leaving/shutOffTimeVc.h"
#include "app/shared/controllers.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

// Each test body runs once per display size given at the end of the file, with the size as its
// parameter. The tests share one method: take a control's frame, do the step that shows or hides
// something near it, then compare the frame taken again and check that the controls still fit in
// the window.
class LeavingLayoutTest : public support::DayOfUseTest, public testing::WithParamInterface<ui::Rect> {
 protected:
  // The harness gets one screen, the parameter's, so every frame measured later depends on that
  // size. With a routine last shown the day before, the tests go on to the abort button; with one
  // shown the same morning, they go in by the status item.
  void launchAt(const char* start, const char* routineShownAt, bool password = false) {
    support::HarnessOptions o;
    o.start = start;
    o.screens = {GetParam()};
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                             json::array({habitJson("Walk", 30)})),
        routineShownAt, [&](support::Harness& m) {
          if (password)
            m.defaults().set(app::kUserdefaultsAppPassword,
                             os::Value::string(*app::passwordRecord("open sesame", 10000)));
        });
  }
  // The id must be on screen, since the result of the search is used unchecked. Window coordinates
  // make a move of an enclosing view count as well as the control's own.
  ui::Rect at(const char* id) { return h->find(id)->frameInWindow(); }
  // Where a view stands, to within rounding.
  static void expectSamePlace(const ui::Rect& now, const ui::Rect& before) {
    // Size is compared as well as position, so a control that is stretched in place fails too.
    EXPECT_NEAR(now.minX(), before.minX(), 0.01);
    EXPECT_NEAR(now.minY(), before.minY(), 0.01);
    EXPECT_NEAR(now.width(), before.width(), 0.01);
    EXPECT_NEAR(now.height(), before.height(), 0.01);
  }
  // The view lies inside its window.
  void expectInside(const char* id) {
    // A failed assertion here leaves only this helper; the calling test goes on to its next id.
    ui::View* v = h->find(id);
    ASSERT_NE(v, nullptr) << id;
    // The window's rectangle is rebuilt at the origin because the view's frame is relative to the
    // window, while the window's own frame also carries its position on the screen.
    const ui::Rect f = v->frameInWindow(),
                   w = ui::Rect(0, 0, v->window()->frame().width(), v->window()->frame().height());
    EXPECT_TRUE(f.minX() >= w.minX() && f.minY() >= w.minY() && f.maxX() <= w.maxX() && f.maxY() <= w.maxY())
        << id << " at " << f.minX() << "," << f.minY() << " " << f.width() << "x" << f.height();
  }
};

TEST_P(LeavingLayoutTest, AReasonsPanelMovesNothingAboveIt) {
  launchAt("2024-01-02 07:30:00", "2024-01-01 07:30:00");
  ASSERT_TRUE(h->click("btnAbort"));
  h->advance(10);
  // The baseline is taken before any reason is chosen, while no panel is open.
  const ui::Rect popUp = at("popUpBtnReasons"), title = at("lblTitle");
  // The emergency last: its wait takes the pop-up away.
  for (const char* reason : {"The app is broken", "My habits are too hard - I can't handle them",
                             "Something else", "Select a reason", "I've got an emergency"}) {
    SCOPED_TRACE(reason);
    // Going back to "Select a reason" after three panels also tests the way back, when a panel
    // goes away.
    ASSERT_TRUE(h->choose("popUpBtnReasons", reason));
    expectSamePlace(at("popUpBtnReasons"), popUp);
    expectSamePlace(at("lblTitle"), title);
  }
  for (const char* id : {"lblTitle", "lblDescriptionFirstBox", "lblTimerEmergency"}) expectInside(id);
}

TEST_P(LeavingLayoutTest, TheGatesErrorMovesNotItsField) {
  launchAt("2024-01-02 07:30:00", "2024-01-01 07:30:00", true);
  h->advance(5);
  ASSERT_TRUE(h->click("btnAbort"));
  // Taken before the wrong entry, while no error is showing.
  const ui::Rect field = at("textFieldPassword");
  // One character more than the stored password, so the gate must refuse it.
  ASSERT_TRUE(h->type("textFieldPassword", "open sesame?"));
  ASSERT_TRUE(h->click("btnOk"));
  // Unless the error really shows, an unmoved field would prove nothing.
  ASSERT_FALSE(h->find("lblError")->isHidden());
  expectSamePlace(at("textFieldPassword"), field);
  for (const char* id : {"lblTitle", "textFieldPassword", "lblError", "btnOk", "btnCancel"}) expectInside(id);
}

TEST_P(LeavingLayoutTest, TheQuitWindowHoldsItsReasonsAtTheDisplaysSizes) {
  launchAt("2024-01-02 10:00:00", "2024-01-02 07:30:00");
  ASSERT_TRUE(h->clickStatusItem());
  ASSERT_TRUE(h->click("btnQuit"));
  // The ten seconds of the quit window's count-down, after which the reasons are on screen.
  h->advance(10);
  const ui::Rect popUp = at("popUpBtnReasons");
  for (const char* reason : {"The app is broken", "Something else", "I've got an emergency"}) {
    SCOPED_TRACE(reason);
    ASSERT_TRUE(h->choose("popUpBtnReasons", reason));
    expectSamePlace(at("popUpBtnReasons"), popUp);
    expectInside("lblDescription");
  }
  // The timer is checked only here because the emergency, chosen last, is the reason that brings
  // it up.
  for (const char* id : {"lblTimer", "lblDescription"}) expectInside(id);
  ui::Window* quit = app::quittingWcObj->window();
  // On the larger display this asks for more than 540, on the smaller for more than 384.
  EXPECT_GT(quit->frame().height(), GetParam().height() / 2) << "sized from its display";
}

// The night's emergency unlock: the box the person types the explanation in, its prompt and its
// button stay where they are when the reflection ends and its count-down goes.
TEST_P(LeavingLayoutTest, TheNightsExplanationStaysWhereItIsTyped) {
  launchToTheShutOffScreen(GetParam());
  // A fatal failure inside the launch helper returns only from the helper, so the test has to stop
  // itself.
  if (HasFatalFailure()) return;
  for (const char* id : {"lblTitle", "lblSubTitle", "btnGetAccessNow"}) expectInside(id);
  ASSERT_TRUE(h->click("btnGetAccessNow"));
  // One list serves both passes, so that before[i] belongs to kept[i].
  const char* const kept[] = {"lblTitle", "lblSubTitle", "lbl2", "scrollView", "btnUnlock"};
  std::vector<ui::Rect> before;
  for (const char* id : kept) before.push_back(at(id));
  ASSERT_TRUE(h->type("textView", "My flight leaves at six."));
  h->advance(app::kShutOffReflectionSeconds);
  // The button's title and the hidden count-down prove that the reflection has ended; without them
  // the frames could match because nothing had happened yet.
  ASSERT_EQ(h->find<ui::Button>("btnUnlock")->title(), "Unlock");
  ASSERT_TRUE(h->find("lbltimer")->isHidden());
  for (size_t i = 0; i < std::size(kept); ++i) {
    SCOPED_TRACE(kept[i]);
    expectSamePlace(at(kept[i]), before[i]);
    expectInside(kept[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, LeavingLayoutTest,
                         testing::Values(ui::Rect(0, 0, 1920, 1080), ui::Rect(0, 0, 1366, 768)),
                         [](const testing::TestParamInfo<ui::Rect>& screen) {
                           // GoogleTest needs a distinct name for each parameter: 1920 gives Large
                           // and 1366 gives Small. A third size would repeat one of the two, so
                           // the rule must grow with the list.
                           return screen.param.width() > 1500 ? std::string("Large") : std::string("Small");
                         });

}  // namespace
