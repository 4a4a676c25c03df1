// A log-out on X11: the X server goes away under the program, killed as a session's end kills it,
// or closing the program's connection (what xkill does). Qt's event loop, the program's own watch
// of the display and its look at the window in front may notice first in any order; the program
// ends as a termination signal ends it whichever does: a running block's row, status 0, no crash
// report.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/acceptance/desktop_session.h"

namespace acceptance {
namespace {

namespace fs = std::filesystem;

// Often enough that ends noticed first by each side come among them (one in eight or so was Qt's
// with a cover up, before the mend).
constexpr int kEndsEachWay = 20;

struct Ending {
  const char* name;
  std::function<void(DesktopSession&)> end;
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

const Ending kEndings[] = {
    {"ServerKilled", [](DesktopSession& s) { s.x().end(SIGTERM); }},
    {"ConnectionClosed",
     [](DesktopSession& s) {
       const xcb_window_t window = s.x().mappedWindowOfClass("quorvel", true);
       ASSERT_NE(window, XCB_WINDOW_NONE) << "no window of the program";
       xcb_kill_client(s.x().connection(), window);
       s.x().sync();
     }},
};

// What the program shows when the X server goes: each asks something of the end.
struct Situation {
  const char* name;
  // Brings it about as a person's day does; "" once it is there, else what failed.
  std::function<std::string(DesktopSession&)> reach;
  // What the end left that the situation asks for; "" when all is there.
  std::function<std::string(DesktopSession&)> left;
};

void PrintTo(const Situation& s, std::ostream* out) { *out << s.name; }

const char* const kWater = R"([{"name": "Water", "durationSeconds": 60, "videoUrl": []}])";

const Situation kSituations[] = {
    // The day's first start: the morning routine covers the screen, and takes the keyboard back
    // from whatever takes it, the display's end too.
    {"MorningRoutine",
     [](DesktopSession& s) {
       s.storeReturningUser(s.daySettings(3600, 3600, kWater), 86400);
       s.launch();
       return s.waitForView("ViewController") ? std::string() : std::string("no morning routine came");
     },
     [](DesktopSession& s) {
       return s.program().output().find("applicationWillTerminate") != std::string::npos
                  ? std::string()
                  : std::string("no clean-up");
     }},
    {"FocusBlock",
     [](DesktopSession& s) {
       s.storeReturningUser(s.daySettings(3600, 3600, kWater), 0);
       s.launch();
       if (std::string problem = s.startFocusBlock(XK_5); !problem.empty()) return problem;
       const std::string log = s.env().path("data/app.quorvel.Quorvel/Debug_Logs.txt");
       return lt::eventually(
                  [&] { return lt::readFile(log).find("focus mode Started") != std::string::npos; },
                  kPatience)
                  ? std::string()
                  : std::string("the block did not start");
     },
     [](DesktopSession& s) {
       const std::string rows = lt::readFile(s.env().path("data/app.quorvel.Quorvel/qvrlStats.csv"));
       return rows.find("\nfocus block,") != std::string::npos ? std::string()
                                                               : std::string("no row of the block");
     }},
};

class DisplayEndTest : public testing::TestWithParam<std::tuple<Situation, Ending>> {};

TEST_P(DisplayEndTest, ALogOutEndsTheProgramInOrderEveryTime) {
  const auto& [situation, ending] = GetParam();
  int clean = 0;
  std::ostringstream faults;
  for (int n = 0; n < kEndsEachWay; ++n) {
    DesktopSession s(Display{1280, 800});
    ASSERT_EQ(s.failure(), "");
    const std::string problem = situation.reach(s);
    ASSERT_EQ(problem, "") << s.keepScreen(std::string("DisplayEnd") + situation.name) << "\n" << s.said();
    ending.end(s);
    const std::optional<int> status = s.program().wait(30);
    ASSERT_TRUE(status) << "the program did not end: " << s.said();
    const std::string reports = s.env().path("data/app.quorvel.Quorvel/CrashReports");
    const bool crashed = fs::exists(reports) && !fs::is_empty(reports);
    const std::string missing = situation.left(s);
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0 && missing.empty() && !crashed) {
      ++clean;
      continue;
    }
    faults << "end " << n + 1 << ": " << lt::describe(status) << (missing.empty() ? "" : ", " + missing)
           << (crashed ? ", a crash report" : "") << "\n"
           << s.said().substr(s.said().size() > 600 ? s.said().size() - 600 : 0) << "\n";
  }
  EXPECT_EQ(clean, kEndsEachWay) << faults.str();
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayEndTest,
                         testing::Combine(testing::ValuesIn(kSituations), testing::ValuesIn(kEndings)),
                         [](const testing::TestParamInfo<std::tuple<Situation, Ending>>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

}  // namespace
}  // namespace acceptance
