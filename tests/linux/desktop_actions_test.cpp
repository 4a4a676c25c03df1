// The desktop entry's actions, run as the desktop runs them (its Exec line, the built program in
// place of "quorvel"), against the real program on an X server of the test's own with no tray
// host: each does what its row of the status menu does in the running instance, or starts the
// program and does it there. What shows is judged by the windows the X server maps and the views
// the program says it shows in them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/command_line.h"
#include "platform/os/date.h"
#include "platform/os/defaults.h"
#include "platform/os/value.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/returning_user.h"
#include "tests/linux/running_program.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

using testing::describe;
using testing::Program;

// The entry's actions as the desktop reads them: each id of "Actions=" with its group's Exec,
// split at its spaces (the entry quotes nothing).
std::map<std::string, std::vector<std::string>> entryActions() {
  std::ifstream in(QUORVEL_DESKTOP_ENTRY);
  std::vector<std::string> listed;
  std::map<std::string, std::vector<std::string>> execs;
  std::string group;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 2 && line.front() == '[') {
      group = line.substr(1, line.size() - 2);
    } else if (group == "Desktop Entry" && line.rfind("Actions=", 0) == 0) {
      std::istringstream ids(line.substr(8));
      for (std::string id; std::getline(ids, id, ';');)
        if (!id.empty()) listed.push_back(id);
    } else if (group.rfind("Desktop Action ", 0) == 0 && line.rfind("Exec=", 0) == 0) {
      std::istringstream words(line.substr(5));
      for (std::string w; words >> w;) execs[group.substr(15)].push_back(w);
    }
  }
  std::map<std::string, std::vector<std::string>> actions;
  for (const std::string& id : listed) actions[id] = execs[id];
  return actions;
}

class DesktopActionsTest : public ::testing::Test {
 protected:
  DesktopActionsTest() { chmod(env.path("run").c_str(), 0700); }

  std::vector<std::string> environment() const {
    return testing::programEnvironment(
        env, clock_.timeZone(),
        {"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb", "QUORVEL_VIEW_FRAMES=" + env.path("frames.txt")});
  }
  // A day begun an hour ago with its morning routine done (or, `shownAgo` a day, still to come: its
  // list covers the screen): nothing else of the program shows.
  void storeQuietDay(std::map<std::string, os::Value> more = {}, time_t shownAgo = 0) {
    const std::string settings =
        R"({"morningHabits": [{"name": "Water", "durationSeconds": 3, "videoUrl": []}], "eveningHabits": [],
            "breakActivities": [], "breakAfterMinutes": 600, "startTime": ")" +
        clock_.clockIn(-3600) + R"(", "shutOffTime": ")" + clock_.clockIn(3600) + R"("})";
    testing::storeReturningUser(env.path("config"), settings, shownAgo, std::move(more));
  }
  // The action's Exec line run as the desktop runs it.
  std::unique_ptr<Program> runAction(const std::string& id) {
    const std::vector<std::string> exec = entryActions()[id];
    EXPECT_FALSE(exec.empty()) << "the entry has no action " << id;
    if (exec.empty()) return nullptr;
    EXPECT_EQ(exec.front(), "quorvel");
    return std::make_unique<Program>(environment(), env.path("action-" + id), std::vector<std::string>{},
                                     std::vector<std::string>(exec.begin() + 1, exec.end()));
  }

 public:
  // Whether the program says it shows a view whose path holds `name`.
  bool viewShows(const std::string& name) const {
    return testing::readFile(env.path("frames.txt")).find(name) != std::string::npos;
  }
  bool titleMapped(const std::string& title) {
    const std::vector<std::string> titles = x.mappedTitles();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }

 protected:
  // Waits until the running program has given the status item its action (its start-up is over,
  // it prints its lists then) and its first writing of the defaults has settled.
  bool startedUp(const Program& program) {
    return testing::eventually([&] { return program.output().find("morningHabits: ") != std::string::npos; },
                               20);
  }

  testing::TempEnv env;
  const testing::NoonClock clock_;
  testing::XServer x;
};

struct ActionCase {
  std::string id;
  // What the row shows, once done.
  std::function<bool(DesktopActionsTest&)> shows;
  std::string what;
};

class DesktopActionCases : public DesktopActionsTest, public ::testing::WithParamInterface<ActionCase> {};

const std::vector<ActionCase>& actionCases() {
  static const std::vector<ActionCase> cases = {
      {"start-focus",
       [](DesktopActionsTest& t) { return t.viewShows("startingFocusModeVc/") && t.titleMapped("Quorvel"); },
       "the focus start window, titled with the product's name"},
      {"preferences", [](DesktopActionsTest& t) { return t.titleMapped("Preferences"); },
       "the preferences window"},
      {"export-statistics", [](DesktopActionsTest& t) { return t.titleMapped("Export Statistics"); },
       "the export's folder dialog"},
      {"quit",
       [](DesktopActionsTest& t) { return t.viewShows("quitCountDownVc/") && t.titleMapped("Quorvel"); },
       "the quit count-down, titled with the product's name"},
  };
  return cases;
}

void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.id; }

// Asked of the running instance: the action's start ends at once, the running one shows the row's
// screen, and no second instance stays.
TEST_P(DesktopActionCases, TheRunningInstanceDoesWhatTheMenuRowDoes) {
  const ActionCase& c = GetParam();
  ASSERT_TRUE(x.up()) << x.failure();
  storeQuietDay();
  Program running(environment(), env.path("running"));
  ASSERT_TRUE(running.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(startedUp(running)) << running.errors();
  ASSERT_EQ(x.topWindow(), XCB_WINDOW_NONE) << "a window of the program shows already";

  std::unique_ptr<Program> action = runAction(c.id);
  ASSERT_TRUE(action && action->started());
  std::optional<int> status = action->wait(10);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << action->errors();
  EXPECT_TRUE(testing::eventually([&] { return c.shows(*this); }, 20))
      << c.what << " did not show: " << running.errors();
  // Quit's count-down is guarded: nothing has ended.
  EXPECT_FALSE(running.wait(0)) << running.errors();
}

// With no instance running, the action's start is the program, which does the row once started.
TEST_P(DesktopActionCases, WithoutARunningInstanceItStartsAndDoesIt) {
  const ActionCase& c = GetParam();
  ASSERT_TRUE(x.up()) << x.failure();
  storeQuietDay();
  std::unique_ptr<Program> action = runAction(c.id);
  ASSERT_TRUE(action && action->started());
  EXPECT_TRUE(testing::eventually([&] { return c.shows(*this); }, 30))
      << c.what << " did not show: " << action->errors();
  EXPECT_FALSE(action->wait(0)) << action->errors();
}

INSTANTIATE_TEST_SUITE_P(Actions, DesktopActionCases, ::testing::ValuesIn(actionCases()), [](const auto& p) {
  std::string name = p.param.id;
  std::erase(name, '-');
  return name;
});

// While the morning routine covers the screen, Quit does what the menu's row does then: its
// count-down comes over the cover, and nothing ends.
TEST_F(DesktopActionsTest, QuitWhileACoverIsUpStartsTheCountDownOverIt) {
  ASSERT_TRUE(x.up()) << x.failure();
  storeQuietDay({}, 86400);
  Program running(environment(), env.path("running"));
  ASSERT_TRUE(running.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(startedUp(running)) << running.errors();
  ASSERT_TRUE(testing::eventually([&] { return viewShows("firstViewController/"); }, 20))
      << "the morning list did not cover the screen: " << running.errors();
  std::unique_ptr<Program> action = runAction("quit");
  ASSERT_TRUE(action && action->started());
  std::optional<int> status = action->wait(10);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << action->errors();
  EXPECT_TRUE(testing::eventually([&] { return viewShows("quitCountDownVc/"); }, 20)) << running.errors();
  EXPECT_TRUE(viewShows("firstViewController/"));
  EXPECT_FALSE(running.wait(0)) << running.errors();
}

// The entry lists the menu's rows, each running an option the usage describes, and the desktop's
// own check finds nothing wrong with it.
TEST_F(DesktopActionsTest, TheEntryNamesEveryRowByAnOptionTheHelpDescribes) {
  const auto actions = entryActions();
  std::vector<std::string> ids;
  for (const auto& [id, exec] : actions) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"export-statistics", "preferences", "quit", "reactivate",
                                           "start-focus"}));
  const std::string usage = usageText();
  for (const auto& [id, exec] : actions) {
    SCOPED_TRACE(id);
    ASSERT_EQ(exec.size(), 2u);
    EXPECT_EQ(exec[1], "--" + id);
    EXPECT_NE(usage.find("  " + exec[1] + " "), std::string::npos) << usage;
  }
  const std::string check = std::string("desktop-file-validate '") + QUORVEL_DESKTOP_ENTRY + "' 2>&1";
  FILE* pipe = popen(check.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string said;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127)
      << "desktop-file-validate is not installed (package desktop-file-utils)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace linuxhost
