// Each covering screen of the real program, reached as a person reaches it, shows its title and
// its count-down in pixels on the screen, at the display sizes people have: the frame of each
// label holds glyphs of the text colour.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os/value.h"
#include "tests/acceptance/desktop_session.h"

namespace acceptance {
namespace {

// The morning routine of one habit, shown last yesterday: its list comes up at the start, its
// reflection counting down.
void morningList(DesktopSession& s) {
  s.storeReturningUser(
      s.daySettings(60, 3600, R"([{"name": "Stretch", "durationSeconds": 120, "videoUrl": []}])"), 86400);
  s.launch();
}

struct CoveringScreen {
  std::string name;
  // Brings the program to the screen as a person does; a failure's text, empty when it showed.
  std::function<std::string(DesktopSession&)> reach;
  // The labels whose frames must hold the text's glyphs, by the end of their view path.
  std::vector<std::string> labels;
};

const std::vector<CoveringScreen>& coveringScreens() {
  static const std::vector<CoveringScreen> screens = {
      {"MorningListReflection",
       [](DesktopSession& s) {
         morningList(s);
         return std::string();
       },
       {"firstViewController/lblTitle", "firstViewController/lbltimer"}},
      {"HabitTimer",
       [](DesktopSession& s) {
         morningList(s);
         // The start button shows once the list's reflection is over.
         if (!s.clickView("firstViewController/btnStartFirstHabit", 30 + kPatience))
           return std::string("the list's start button did not show");
         return std::string();
       },
       {"timerViewcontroller/lblTitle", "timerViewcontroller/lblTimer"}},
      {"AbortCountDown",
       [](DesktopSession& s) {
         morningList(s);
         if (!s.clickView("ViewController/btnAbort")) return std::string("no abort button");
         return std::string();
       },
       {"abortingCountDownVc/lblTitle", "abortingCountDownVc/lblSeconds"}},
      {"Breathing",
       [](DesktopSession& s) {
         // A fresh home: the first run's welcome, whose button starts the breathing exercise.
         s.launch();
         if (!s.clickView("firstViewController/btnStartFirstHabit")) return std::string("no welcome");
         return std::string();
       },
       {"timerViewcontroller/lblTitle", "timerViewcontroller/lblTimer"}},
      {"BreakActivity",
       [](DesktopSession& s) {
         // The routine done today, a break every minute: the break's start screen comes, and its
         // button starts the activity.
         s.storeReturningUser(
             s.daySettings(3600, 3600, R"([{"name": "Water", "durationSeconds": 60}])",
                           R"([{"name": "Walk around", "durationSeconds": 120, "videoUrl": []}])", 1),
             0);
         s.launch();
         if (!s.clickView("thirdVc/boxBg/btnMain", 60 + kPatience)) return std::string("no break came");
         return std::string();
       },
       {"timerViewcontroller/lblTitle", "timerViewcontroller/lblTimer"}},
  };
  return screens;
}

// Names for gtest's messages.
void PrintTo(const CoveringScreen& screen, std::ostream* out) { *out << screen.name; }

const std::vector<Display> kDisplays = {
    {1366, 768}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {3840, 2160, 2}};

class CoveringScreensTest : public testing::TestWithParam<std::tuple<CoveringScreen, Display>> {};

TEST_P(CoveringScreensTest, TitleAndCountDownAreDrawn) {
  const auto& [screen, display] = GetParam();
  DesktopSession s(display);
  ASSERT_EQ(s.failure(), "");
  const std::string problem = screen.reach(s);
  ASSERT_EQ(problem, "") << s.keepScreen(screen.name + "_" + display.name()) << "\n" << s.said();
  for (const std::string& label : screen.labels) {
    SCOPED_TRACE(label);
    std::optional<QRect> frame = s.waitForView(label);
    ASSERT_TRUE(frame) << "the label did not show: " << s.keepScreen(screen.name + "_" + display.name());
    // A line of text at least as many glyph pixels as the frame is high.
    EXPECT_TRUE(s.waitForInk(label, frame->height()))
        << "no glyphs in " << frame->x() << "," << frame->y() << " " << frame->width() << "x"
        << frame->height() << ": " << s.keepScreen(screen.name + "_" + display.name());
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, CoveringScreensTest,
                         testing::Combine(testing::ValuesIn(coveringScreens()), testing::ValuesIn(kDisplays)),
                         [](const auto& p) {
                           return std::get<0>(p.param).name + "_" + std::get<1>(p.param).name();
                         });

// Space, typed as the cover comes (a person in mid-sentence, or pressing it to go on), starts no
// abort on any routine or break screen: the cover's first focus is never its Abort button.
class CoverSpaceTest : public testing::TestWithParam<std::tuple<CoveringScreen, Display>> {};

TEST_P(CoverSpaceTest, SpaceStartsNoAbort) {
  const auto& [screen, display] = GetParam();
  DesktopSession s(display);
  ASSERT_EQ(s.failure(), "");
  const std::string name = "Space_" + screen.name + "_" + display.name();
  const std::string problem = screen.reach(s);
  ASSERT_EQ(problem, "") << s.keepScreen(name) << "\n" << s.said();
  ASSERT_TRUE(s.waitForView(screen.labels.front())) << s.keepScreen(name);
  s.type(XK_space);
  EXPECT_FALSE(s.waitForView("abortingCountDownVc/lblSeconds", 3)) << "Space aborted: " << s.keepScreen(name);
  EXPECT_TRUE(s.frameOf(screen.labels.front())) << s.keepScreen(name);
}

std::vector<CoveringScreen> routineScreens() {
  std::vector<CoveringScreen> screens;
  for (const CoveringScreen& screen : coveringScreens())
    if (screen.name != "AbortCountDown") screens.push_back(screen);
  return screens;
}

INSTANTIATE_TEST_SUITE_P(Screens, CoverSpaceTest,
                         testing::Combine(testing::ValuesIn(routineScreens()),
                                          testing::Values(Display{1920, 1080}, Display{3840, 2160})),
                         [](const auto& p) {
                           return std::get<0>(p.param).name + "_" + std::get<1>(p.param).name();
                         });

// The keys on the covers as a person types them, a table of screens and keys: the first Tab lands
// on the screen's main button, never on Abort, so Tab then Space goes on; Escape does what the
// screen's Cancel does, never a guarded way out.
struct CoverKeys {
  std::string name;
  // Brings the program to the screen; a failure's text, empty when it showed.
  std::function<std::string(DesktopSession&)> reach;
  std::vector<xcb_keysym_t> keys;
  // A view that shows once the keys have done their work, and one that must then be gone.
  std::string shows, gone;
};

void PrintTo(const CoverKeys& c, std::ostream* out) { *out << c.name; }

// The morning list of `habits` (JSON), shown last yesterday; `more` stored beside.
void morningListOf(DesktopSession& s, const std::string& habits, std::map<std::string, os::Value> more = {}) {
  s.storeReturningUser(s.daySettings(60, 3600, habits), 86400, std::move(more));
  s.launch();
}

// From the list, once its reflection is over, the first habit started by its button.
std::string startFirstHabit(DesktopSession& s) {
  if (!s.clickView("firstViewController/btnStartFirstHabit", 30 + kPatience))
    return "the list's start button did not show";
  return "";
}

const std::vector<CoverKeys>& coverKeys() {
  static const std::vector<CoverKeys> cases = {
      {"HabitFinished_TabSpace",
       [](DesktopSession& s) {
         morningListOf(s, R"([{"name": "Water", "durationSeconds": 3, "videoUrl": []},
                              {"name": "Stretch", "durationSeconds": 120, "videoUrl": []}])");
         if (std::string problem = startFirstHabit(s); !problem.empty()) return problem;
         if (!s.waitForView("thirdVc/boxBg/btnMain")) return std::string("the habit did not finish");
         return std::string();
       },
       {XK_Tab, XK_space},
       "timerViewcontroller/lblTimer",
       "abortingCountDownVc/lblSeconds"},
      {"ActivityFinished_TabSpace",
       [](DesktopSession& s) {
         // The routine done today, a break every minute of two activities for every break: after
         // the first, its finished screen offers the second.
         s.storeReturningUser(
             s.daySettings(3600, 3600, R"([{"name": "Water", "durationSeconds": 60}])",
                           R"([{"name": "Walk around", "durationSeconds": 3, "includeInEveryBreak": true},
                               {"name": "Push-ups", "durationSeconds": 120, "includeInEveryBreak": true}])",
                           1),
             0);
         s.launch();
         if (!s.clickView("thirdVc/boxBg/btnMain", 60 + kPatience)) return std::string("no break came");
         if (!lt::eventually([&] { return !s.frameOf("thirdVc/boxBg/btnMain"); }, kPatience))
           return std::string("the activity did not start");
         if (!s.waitForView("thirdVc/boxBg/btnMain", 3 + kPatience))
           return std::string("the activity did not finish");
         if (!s.waitForView("ViewController/btnAbort")) return std::string("no abort button");
         return std::string();
       },
       {XK_Tab, XK_space},
       "timerViewcontroller/lblTimer",
       "abortingCountDownVc/lblSeconds"},
      {"NextHabitQuiz_TabSpace",
       [](DesktopSession& s) {
         // The quiz comes at one finish in six, drawn: a long routine of short habits, each finished
         // screen's button pressed until it opens the quiz.
         std::string habits = "[";
         for (int i = 0; i < 60; ++i)
           habits += std::string(i ? ", " : "") + R"({"name": "Habit )" + std::to_string(i) +
                     R"(", "durationSeconds": 2, "videoUrl": []})";
         morningListOf(s, habits + "]", {{"kUserdefaultsPromptToRememberHabit", os::Value::boolean(true)}});
         if (std::string problem = startFirstHabit(s); !problem.empty()) return problem;
         for (;;) {
           if (!s.clickView("thirdVc/boxBg/btnMain", 2 + kPatience)) return std::string("no finished screen");
           if (!lt::eventually([&] { return !s.frameOf("thirdVc/boxBg/btnMain"); }, kPatience))
             return std::string("the finished screen's button did nothing");
           bool quiz = false;
           lt::eventually(
               [&] {
                 quiz = s.frameOf("rememberNextHabitVc/popupBtnHabits").has_value();
                 return quiz || s.frameOf("timerViewcontroller/lblTimer") ||
                        s.frameOf("thirdVc/boxBg/btnMain");
               },
               kPatience);
           if (quiz) break;
         }
         if (!s.waitForView("ViewController/btnAbort")) return std::string("no abort button");
         // The first Tab reaches the pop-up, whose next item is chosen from the keyboard.
         s.type(XK_Tab);
         s.type(XK_Down);
         if (!s.waitForView("rememberNextHabitVc/btnStartNextHabit"))
           return std::string("no habit was chosen: the quiz's Start did not show");
         return std::string();
       },
       {XK_Tab, XK_space},
       "timerViewcontroller/lblTimer",
       "abortingCountDownVc/lblSeconds"},
      {"AbortCountDown_Escape",
       [](DesktopSession& s) {
         morningListOf(s, R"([{"name": "Stretch", "durationSeconds": 120, "videoUrl": []}])");
         if (!s.clickView("ViewController/btnAbort")) return std::string("no abort button");
         if (!s.waitForView("abortingCountDownVc/lblSeconds")) return std::string("no abort count-down");
         return std::string();
       },
       {XK_Escape},
       "firstViewController/lblTitle",
       "abortingCountDownVc/lblSeconds"},
      {"PasswordGate_Escape",
       [](DesktopSession& s) {
         // The password "open sesame": Abort asks for it first.
         morningListOf(s, R"([{"name": "Stretch", "durationSeconds": 120, "videoUrl": []}])",
                       {{"kUserdefaultsAppPassword",
                         os::Value::string("pbkdf2-sha256$10000$cXVvcnZlbC1zY2VuYXJpbw==$"
                                           "LS7oZwmOkdS97hMkZPbNwKnP7k57+G60rCePsRh8kmU=")}});
         if (!s.clickView("ViewController/btnAbort")) return std::string("no abort button");
         if (!s.waitForView("enterPasswordVc/btnCancel")) return std::string("no password gate");
         return std::string();
       },
       {XK_Escape},
       "firstViewController/lblTitle",
       "enterPasswordVc/btnCancel"},
      {"QuantityPrompt_Escape",
       [](DesktopSession& s) {
         morningListOf(s, R"([{"name": "Reading", "durationSeconds": 3, "videoUrl": [], "logQuantity": true,
                               "logQuantityQuestion": "How many pages?"}])");
         if (std::string problem = startFirstHabit(s); !problem.empty()) return problem;
         if (!s.waitForView("logQuantityVc/btnCancel")) return std::string("no quantity prompt");
         return std::string();
       },
       {XK_Escape},
       "thirdVc/boxBg/btnMain",
       "logQuantityVc/btnCancel"},
  };
  return cases;
}

class CoverKeysTest : public testing::TestWithParam<std::tuple<CoverKeys, Display>> {};

TEST_P(CoverKeysTest, TheKeysDoWhatTheScreensButtonsDo) {
  const auto& [c, display] = GetParam();
  DesktopSession s(display);
  ASSERT_EQ(s.failure(), "");
  const std::string name = "Keys_" + c.name + "_" + display.name();
  const std::string problem = c.reach(s);
  ASSERT_EQ(problem, "") << s.keepScreen(name) << "\n" << s.said();
  for (xcb_keysym_t key : c.keys) s.type(key);
  EXPECT_TRUE(s.waitForView(c.shows)) << c.shows << " did not show: " << s.keepScreen(name);
  EXPECT_TRUE(lt::eventually([&] { return !s.frameOf(c.gone); }, kPatience))
      << c.gone << " still shows: " << s.keepScreen(name);
}

INSTANTIATE_TEST_SUITE_P(Screens, CoverKeysTest,
                         testing::Combine(testing::ValuesIn(coverKeys()),
                                          testing::Values(Display{1920, 1080}, Display{3840, 2160})),
                         [](const auto& p) {
                           return std::get<0>(p.param).name + "_" + std::get<1>(p.param).name();
                         });

}  // namespace
}  // namespace acceptance
