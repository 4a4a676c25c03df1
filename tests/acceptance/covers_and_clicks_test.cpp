// What a person touches on the real program: a break that comes over a window or dialog of the
// program's own (the statistics export's folder panel, office mode's offer, a focus block's "You
// did it!" window) takes the click on its Start and goes with the stop chord, and that window,
// coming while the break runs, stays under it without the keyboard; a click into the settings
// editor's page puts the keys into the field clicked.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences/focus_type_rules.h"
#include "app/shared/state.h"
#include "tests/acceptance/desktop_session.h"

namespace acceptance {
namespace {

namespace lt = linuxhost::testing;

// The morning routine done today, a break of a four-minute walk two minutes after the start, one
// focus type of the person's own. The walk is long enough that a three-minute block begun late on
// a loaded machine still ends while it runs.
void breakInTwoMinutes(DesktopSession& s) {
  os::Value::Array types{os::Value::dict(app::storedFocusType(app::newFocusType("Deep work", "3C96D0")))};
  s.storeReturningUser(
      s.daySettings(3600, 3600, R"([{"name": "Water", "durationSeconds": 60}])",
                    R"([{"name": "Walk around", "durationSeconds": 240, "videoUrl": []}])", 2),
      0, {{app::kUserdefaultsArrFocusTypes, os::Value::array(types)}});
}

// How many windows the window manager holds now.
size_t managedWindows(DesktopSession& s) { return desktoptest::XLook(s.x().display()).stacking().size(); }

// The top-level window the X server shows at `at` (a managed window's frame), none outside all.
xcb_window_t topWindowAt(DesktopSession& s, QPoint at) {
  xcb_connection_t* c = s.x().connection();
  xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, s.x().root(), s.x().root(), int16_t(at.x()), int16_t(at.y())), nullptr);
  const xcb_window_t child = r ? r->child : xcb_window_t{XCB_WINDOW_NONE};
  free(r);
  return child;
}

// The top-level window that holds the keyboard now.
xcb_window_t keyboardWindow(DesktopSession& s) {
  xcb_connection_t* c = s.x().connection();
  xcb_window_t w = s.x().inputFocus();
  for (int depth = 0; w != XCB_WINDOW_NONE && depth < 16; ++depth) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t parent = t ? t->parent : xcb_window_t{XCB_WINDOW_NONE};
    free(t);
    if (parent == s.x().root() || parent == XCB_WINDOW_NONE) return w;
    w = parent;
  }
  return w;
}

// Whether the break's screen, its timer running, lies over the block's questions and has the
// keyboard, and still does a moment later: nothing of the window manager's own changes it.
std::string breakAboveTheQuestions(DesktopSession& s) {
  std::optional<QRect> timer = s.frameOf("timerViewcontroller/lblTimer");
  std::optional<QRect> questions = s.frameOf("focusCompletedVc");
  if (!timer || !questions) return "the break's timer or the block's questions are not shown";
  auto coverOnTop = [&] {
    const xcb_window_t cover = topWindowAt(s, timer->center());
    return topWindowAt(s, questions->center()) == cover && keyboardWindow(s) == cover;
  };
  const bool settled = lt::eventually(coverOnTop, 5);
  lt::eventually([] { return false; }, 1);
  if (!settled || !coverOnTop()) return "the questions lie over the break, or hold the keyboard";
  return "";
}

struct UnderTheBreak {
  std::string name;
  // Opens the window or dialog as a person does; a failure's text, empty when it is up.
  std::function<std::string(DesktopSession&)> open;
  // While the break's activity runs: what comes then, and whether the cover stays above it with
  // the keyboard; a failure's text, empty when it held.
  std::function<std::string(DesktopSession&)> during;
};

void PrintTo(const UnderTheBreak& c, std::ostream* out) { *out << c.name; }

const std::vector<UnderTheBreak>& underTheBreak() {
  // When the three-minute block of the case below began: its questions are due three minutes on.
  static std::chrono::steady_clock::time_point blockBegan;
  static const std::vector<UnderTheBreak> cases = {
      {"ExportPanel",
       [](DesktopSession& s) {
         const size_t before = managedWindows(s);
         if (std::string problem = s.clickMenuRow("btnExportStatistics"); !problem.empty()) return problem;
         // The menu goes, the folder panel (the desktop's own dialog) comes.
         if (!lt::eventually([&] { return !s.frameOf("btnExportStatistics") && managedWindows(s) > before; },
                             kPatience))
           return std::string("no folder panel came");
         return std::string();
       }},
      {"OfficeModeOffer",
       [](DesktopSession& s) {
         if (std::string problem = s.clickMenuRow("btnEnableOfficeMode"); !problem.empty()) return problem;
         // Nothing office-friendly in the settings: the program offers to add a stretch.
         if (!s.waitForView("alert/button1")) return std::string("no offer came");
         return std::string();
       }},
      {"YouDidIt",
       [](DesktopSession& s) {
         // A one-minute block: its questions ("You did it!") come, with the keyboard, before the break.
         std::string problem = s.startFocusBlock(XK_1);
         if (problem.empty() && !s.waitForView("focusCompletedVc", 60 + kPatience))
           problem = "the block's questions did not come";
         return problem;
       },
       breakAboveTheQuestions},
      {"YouDidItDuringTheBreak",
       [](DesktopSession& s) {
         const std::string problem = s.startFocusBlock(XK_3);
         blockBegan = std::chrono::steady_clock::now();
         return problem;
       },
       [](DesktopSession& s) {
         // The three-minute block ends while the break's walk runs, the person's hand on the break's
         // screen meanwhile (a click on its timer each second): its questions come under it.
         std::optional<QRect> timer = s.frameOf("timerViewcontroller/lblTimer");
         if (!timer) return std::string("the break's timer went");
         auto lastClick = std::chrono::steady_clock::now();
         const double due = 180 - std::chrono::duration<double>(lastClick - blockBegan).count();
         const bool came = lt::eventually(
             [&] {
               if (s.frameOf("focusCompletedVc")) return true;
               if (std::chrono::steady_clock::now() - lastClick >= std::chrono::seconds(1)) {
                 s.click(timer->center());
                 lastClick = std::chrono::steady_clock::now();
               }
               return false;
             },
             std::max(due, 0.0) + kPatience);
         if (!came) return std::string("the block's questions did not come");
         return breakAboveTheQuestions(s);
       }},
  };
  return cases;
}

class BreakOverTheProgramsWindowsTest : public testing::TestWithParam<UnderTheBreak> {};

TEST_P(BreakOverTheProgramsWindowsTest, StartStartsAndTheChordTakesTheCoverAway) {
  const UnderTheBreak& c = GetParam();
  DesktopSession s(Display{1920, 1080});
  ASSERT_EQ(s.failure(), "");
  breakInTwoMinutes(s);
  s.launch();
  ASSERT_TRUE(s.waitForView("(tray)")) << s.said();
  const std::string problem = c.open(s);
  ASSERT_EQ(problem, "") << s.keepScreen("Under" + c.name) << "\n" << s.said();

  ASSERT_TRUE(s.waitForView("thirdVc/boxBg/btnMain", 120 + kPatience))
      << "no break came: " << s.keepScreen("Under" + c.name);
  ASSERT_TRUE(s.clickView("thirdVc/boxBg/btnMain"));
  EXPECT_TRUE(s.waitForView("timerViewcontroller/lblTimer"))
      << "the break's Start did not start it: " << s.keepScreen("Under" + c.name + "_Start");
  if (c.during) {
    EXPECT_EQ(c.during(s), "") << s.keepScreen("Under" + c.name + "_During");
  }

  s.type(XK_Escape, {XK_Control_L, XK_Shift_L, XK_Super_L});
  EXPECT_TRUE(lt::eventually([&] { return !s.frameOf("ViewController"); }, kPatience))
      << "the stop chord left the cover up: " << s.keepScreen("Under" + c.name + "_Chord");
}

INSTANTIATE_TEST_SUITE_P(Windows, BreakOverTheProgramsWindowsTest, testing::ValuesIn(underTheBreak()),
                         [](const testing::TestParamInfo<UnderTheBreak>& shown) { return shown.param.name; });

// The input boxes of the settings page inside `r`, top to bottom: the page draws each with a
// border of its line colour (#d9d4c7), a run of that colour as wide as the box on its top row.
std::vector<QRect> inputBoxes(const QImage& page, QRect r) {
  auto line = [](QRgb c) {
    return std::abs(qRed(c) - 0xd9) + std::abs(qGreen(c) - 0xd4) + std::abs(qBlue(c) - 0xc7) <= 24;
  };
  std::vector<QRect> tops;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width();) {
      if (!line(page.pixel(x, y))) {
        ++x;
        continue;
      }
      int end = x;
      while (end < page.width() && line(page.pixel(end, y))) ++end;
      // A box's top, not the footer's rule across the page, nor a box's side.
      const bool box = end - x >= 60 && end - x <= 520;
      const bool seen = !tops.empty() && tops.back().left() == x && y - tops.back().bottom() <= 1;
      if (box && !seen) tops.push_back(QRect(x, y, end - x, 1));
      if (box && seen) tops.back().setBottom(y);
      x = end;
    }
  }
  // A box's top and bottom rows are alike; each box is the space from one to the next below it.
  std::vector<QRect> boxes;
  for (size_t i = 0; i + 1 < tops.size(); ++i) {
    if (tops[i + 1].left() != tops[i].left() || tops[i + 1].width() != tops[i].width()) continue;
    boxes.push_back(QRect(r.x() + tops[i].left(), r.y() + tops[i].top(), tops[i].width(),
                          tops[i + 1].bottom() - tops[i].top() + 1));
    ++i;
  }
  return boxes;
}

// The preferences' Settings tab opened from the status menu and its editor page shown, as a
// person does it; a failure's text, empty when the page's view shows.
std::string openEditorPage(DesktopSession& s) {
  s.storeReturningUser(s.daySettings(3600, 3600, R"([{"name": "Water", "durationSeconds": 60}])"), 0);
  s.launch();
  if (std::string problem = s.clickMenuRow("btnPreferences"); !problem.empty()) return problem;
  if (!s.clickView("tabBar/tab2")) return "no preferences window";
  if (!s.clickView("selectJsonVc/box/btnEditSettings")) return "no Edit Settings button";
  if (!s.waitForView("selectJsonVc/box/customView/webview")) return "the page did not show";
  return "";
}

// The editor page in the preferences' Settings tab, offline (its own copy in the bundle): a click
// into its field "Break every (minutes)" and keys typed then change that field.
TEST(SettingsPageClicksTest, AClickIntoTheEditorsFieldTypesThere) {
  DesktopSession s(Display{1920, 1080});
  ASSERT_EQ(s.failure(), "");
  ASSERT_EQ(openEditorPage(s), "") << s.keepScreen("SettingsPage") << "\n" << s.said();
  std::optional<QRect> web = s.frameOf("selectJsonVc/box/customView/webview");
  ASSERT_TRUE(web) << s.keepScreen("SettingsPage");

  // The page's fields once it has the document: the day's start, its shut-off, the break's
  // interval (the narrow number box) come first.
  std::vector<QRect> boxes;
  lt::eventually([&] { return (boxes = inputBoxes(s.grab(*web), *web)).size() >= 3; }, kPatience);
  ASSERT_GE(boxes.size(), 3u) << "the page shows no fields: " << s.keepScreen("SettingsPage");
  const QRect interval = boxes[2];
  const QRect start = boxes[0];

  s.click(interval.center());
  // Its focus ring, if the engine draws one, has come and gone by now.
  lt::eventually([] { return false; }, 1);
  const QImage clicked = s.grab(interval);
  const QImage startBefore = s.grab(start);
  s.type(XK_a, {XK_Control_L});
  s.type(XK_2);
  s.type(XK_5);
  EXPECT_TRUE(lt::eventually([&] { return s.grab(interval) != clicked; }, 10))
      << "the keys did not reach the field clicked: " << s.keepScreen("SettingsPage");
  EXPECT_EQ(s.grab(start), startBefore) << "another field took the keys";
}

class SettingsPageLayoutTest : public testing::TestWithParam<Display> {};

// The tab's own buttons beside the editor page, none over it, and all of it on the screen, so
// every control of the page and of the tab is there to click; the tab's buttons take the click.
TEST_P(SettingsPageLayoutTest, TheTabsButtonsLieBesideThePageAndAllIsOnTheScreen) {
  DesktopSession s(GetParam());
  ASSERT_EQ(s.failure(), "");
  const std::string name = "SettingsPageLayout_" + GetParam().name();
  ASSERT_EQ(openEditorPage(s), "") << s.keepScreen(name) << "\n" << s.said();
  const std::optional<QRect> web = s.frameOf("selectJsonVc/box/customView/webview");
  const std::optional<QRect> edit = s.frameOf("selectJsonVc/box/btnEditSettings");
  const std::optional<QRect> advanced = s.frameOf("selectJsonVc/box/btnAdvanced");
  ASSERT_TRUE(web && edit && advanced) << s.keepScreen(name);
  const QRect screen(0, 0, GetParam().width, GetParam().height);
  for (const auto& [what, r] :
       {std::pair{"the page", *web}, {"Edit Settings", *edit}, {"Advanced", *advanced}})
    EXPECT_TRUE(screen.contains(r)) << what << " runs off the screen: " << s.keepScreen(name);
  EXPECT_FALSE(web->intersects(*edit)) << "Edit Settings lies over the page: " << s.keepScreen(name);
  EXPECT_FALSE(web->intersects(*advanced)) << "Advanced lies over the page: " << s.keepScreen(name);
  ASSERT_TRUE(s.clickView("selectJsonVc/box/btnAdvanced"));
  EXPECT_TRUE(s.waitForView("selectJsonVc/box/textscrollView"))
      << "Advanced took no click: " << s.keepScreen(name);
}

INSTANTIATE_TEST_SUITE_P(Displays, SettingsPageLayoutTest,
                         testing::Values(Display{1366, 768}, Display{1920, 1080}, Display{3840, 2160},
                                         Display{3840, 2160, 2}),
                         [](const testing::TestParamInfo<Display>& shown) { return shown.param.name(); });

}  // namespace
}  // namespace acceptance
