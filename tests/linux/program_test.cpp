// The built program itself, run as a child process with its own HOME and XDG folders and no
// display (so without windows) unless a test starts an X server of its own: how it ends on a
// termination signal, what a second start does (says so, and brings the running one's screen to
// the front), and that a screen it puts over the desktop takes the keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shared/build_settings.h"
#include "platform/linux/command_line.h"
#include "platform/linux/launch_agents.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/local_socket.h"
#include "platform/os/date.h"
#include "platform/os/defaults.h"
#include "platform/os/files.h"
#include "platform/os/plist.h"
#include "platform/os/value.h"
#include "tests/linux/bridge_test_support.h"
#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/running_program.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

// A signal ends the program at once (a tenth of a second, usually); the bound only tells an end
// from a hang, so a loaded machine or a sanitizer build checking every byte it frees passes it.
constexpr double kEndsWithin = 10.0;

namespace fs = std::filesystem;
using testing::Clock;
using testing::describe;
using testing::Program;
using testing::secondsSince;

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // The runtime folder is the user's own, as the session manager makes it.
    chmod(env.path("run").c_str(), 0700);
  }

  std::string timeZone() const { return clock_.timeZone(); }

  // No display, no session bus: the program runs without windows.
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    return testing::programEnvironment(env, timeZone(), std::move(extra));
  }
  std::string defaultsFile() const { return env.path("config/quorvel/app.quorvel.Quorvel.plist"); }
  std::string defaultsFolder() const { return env.path("config/quorvel"); }
  // Puts `bytes` where the program reads its defaults, with `mode`.
  void putDefaults(const std::string& bytes, mode_t mode) {
    fs::create_directories(defaultsFolder());
    ASSERT_TRUE(os::FileSystem().writeFile(defaultsFile(), bytes));
    ASSERT_EQ(chmod(defaultsFile().c_str(), mode), 0);
  }
  // Waits until the second start-up stage has read the settings document (it prints its lists).
  static bool startedUp(const Program& program) {
    return testing::eventually([&] { return program.output().find("morningHabits: ") != std::string::npos; },
                               20);
  }

  std::string clockIn(time_t seconds) const { return clock_.clockIn(seconds); }
  // A day that began `began` seconds ago and shuts off `shutsOffIn` seconds from now, the morning
  // routine (one 3-second habit, or `morningHabits`) last shown `shownAgo` seconds ago, no evening
  // routine, no breaks, no offers on top of the screens; `more` stored beside.
  void storeDay(
      time_t began, time_t shutsOffIn, time_t shownAgo, std::map<std::string, os::Value> more = {},
      const std::string& morningHabits = R"([{"name": "Water", "durationSeconds": 3, "videoUrl": []}])") {
    const std::string settings = R"({"morningHabits": )" + morningHabits + R"(, "eveningHabits": [],
            "breakActivities": [], "breakAfterMinutes": 600, "startTime": ")" +
                                 clockIn(-began) + R"(", "shutOffTime": ")" + clockIn(shutsOffIn) + R"("})";
    const double shown = double(time(nullptr) - shownAgo);
    more.insert({{"kUserdefaultsFirstRun", os::Value::boolean(true)},
                 {"kUserdefaultsIsAppEnabled", os::Value::boolean(true)},
                 {"kUserdefaultsPromptToRememberHabit", os::Value::boolean(false)},
                 {"kUserdefaultsPomodoroModeEnabled", os::Value::boolean(false)},
                 {"UserdefaultsLastHabitShowDate", os::Value::date(os::Date::fromSeconds(shown))},
                 {"kUserdefaultsSelectedJson", os::Value::string(settings)}});
    ASSERT_TRUE(os::PlistFileDefaultsStore(defaultsFile()).save(more));
    seeded_ = testing::readFile(defaultsFile());
  }

  // The stored defaults, once the program has written them (what the test stored changes at
  // every start, after the first window) and the file has stood unchanged for a moment: start-up
  // is over.
  std::map<std::string, os::Value> settledDefaults() {
    std::string last;
    auto since = Clock::now();
    bool settled = testing::eventually(
        [&] {
          std::string now = testing::readFile(defaultsFile());
          if (now.empty() || now == seeded_ || now != last) {
            last = now;
            since = Clock::now();
            return false;
          }
          return secondsSince(since) > 0.3;
        },
        20);
    EXPECT_TRUE(settled) << "the program wrote no settled defaults file";
    return os::PlistFileDefaultsStore(defaultsFile()).load();
  }

  testing::TempEnv env;
  const testing::NoonClock clock_;
  std::string seeded_;
};

TEST_F(ProgramTest, ATerminationSignalEndsItAtOnceWithItsDefaultsWhole) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Program program(environment(), env.path(std::string("run-") + sigabbrev_np(signal)));
    ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
    // The defaults file of the run before may already stand settled: wait for this run's handler.
    ASSERT_TRUE(testing::eventually([&] { return program.catches(signal); })) << program.errors();
    const std::map<std::string, os::Value> before = settledDefaults();
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(program.wait(0)) << program.errors();

    const auto sent = Clock::now();
    program.signal(signal);
    std::optional<int> status = program.wait(kEndsWithin);
    EXPECT_LT(secondsSince(sent), kEndsWithin);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status) << "\n"
                                                                           << program.errors();
    // It ended through the application's termination, not the refusable request.
    EXPECT_NE(program.output().find("applicationWillTerminate"), std::string::npos);
    EXPECT_EQ(program.output().find("applicationShouldTerminate"), std::string::npos);

    // Whole: it still reads as a dictionary (nothing was moved aside) with the same entries.
    const std::map<std::string, os::Value> after = os::PlistFileDefaultsStore(defaultsFile()).load();
    EXPECT_FALSE(fs::exists(defaultsFile() + ".corrupt"));
    EXPECT_EQ(after, before);
  }
}

TEST_F(ProgramTest, ASecondStartSaysSoAtOnce) {
  Program first(environment(), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  settledDefaults();

  Program second(environment(), env.path("second"));
  std::optional<int> status = second.wait(10);
  EXPECT_LT(second.secondsRunning(), 2.0);  // it used to wait 30 s for the lock
  ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(*status), 3);
  EXPECT_EQ(second.errors(), "Quorvel is already running.\n");
  EXPECT_FALSE(first.wait(0));
}

// One instance per home whatever the environment: a second start with a runtime folder of its
// own, or none (su, sudo -u, an ssh session without a login manager), says so and ends.
TEST_F(ProgramTest, ASecondStartFromAnotherSessionSaysSoToo) {
  Program first(environment(), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  settledDefaults();
  const std::string otherRun = env.path("other-run");
  fs::create_directories(otherRun);
  chmod(otherRun.c_str(), 0700);
  for (const std::string& runtime : {otherRun, std::string()}) {
    SCOPED_TRACE("runtime folder \"" + runtime + "\"");
    std::vector<std::string> environment;
    for (const std::string& e : this->environment())
      if (e.rfind("XDG_RUNTIME_DIR=", 0) != 0) environment.push_back(e);
    if (!runtime.empty()) environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    Program second(environment, env.path("second"));
    std::optional<int> status = second.wait(10);
    ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status) << "\n" << second.errors();
    EXPECT_EQ(WEXITSTATUS(*status), kAlreadyRunningExitStatus);
    EXPECT_EQ(second.errors(), "Quorvel is already running.\n");
  }
  EXPECT_FALSE(first.wait(0));
}

// Every file and folder under `root`, relative to it.
std::vector<std::string> treeOf(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.push_back(fs::relative(it->path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

// The options are answered before anything runs: no lock, no file, no autostart entry, no
// screen, and no "already running" while another instance runs.
TEST_F(ProgramTest, TheOptionsAnswerBeforeAnythingRuns) {
  const std::string usage = linuxhost::usageText();
  ASSERT_EQ(usage.rfind("Usage: quorvel [OPTION]\n", 0), 0u);
  // One screen.
  EXPECT_LE(std::count(usage.begin(), usage.end(), '\n'), 24);
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output, errors;
  };
  const std::string version = std::string("quorvel ") + app::build_settings::kProgramVersion + "\n";
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"--version", "-h"}, 0, usage, ""},
      {{"--bogus"}, 2, "", "quorvel: unknown option '--bogus'\n" + usage},
      {{"-h", "-x"}, 2, "", "quorvel: unknown option '-x'\n" + usage},
      {{"later"}, 2, "", "quorvel: unexpected argument 'later'\n" + usage},
  };
  auto answerAll = [&](const std::string& when) {
    int run = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(when + ": " + c.arguments.front());
      const std::vector<std::string> before = treeOf(env.root());
      Program program(environment(), env.path("option-" + when + std::to_string(run++)), {}, c.arguments);
      ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
      std::optional<int> status = program.wait(5);
      ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
      EXPECT_EQ(WEXITSTATUS(*status), c.status);
      EXPECT_EQ(program.output(), c.output);
      EXPECT_EQ(program.errors(), c.errors);
      // Only its own two output files are new.
      std::vector<std::string> after = treeOf(env.root());
      std::erase_if(after, [&](const std::string& p) { return p.rfind("option-", 0) == 0; });
      std::vector<std::string> kept = before;
      std::erase_if(kept, [&](const std::string& p) { return p.rfind("option-", 0) == 0; });
      EXPECT_EQ(after, kept);
    }
  };
  answerAll("alone");
  EXPECT_TRUE(treeOf(env.path("home")).empty());
  EXPECT_TRUE(treeOf(env.path("config")).empty()) << "no autostart entry, no defaults";
  EXPECT_TRUE(treeOf(env.path("data")).empty());
  EXPECT_TRUE(treeOf(env.path("run")).empty()) << "no lock, no socket";

  Program running(environment(), env.path("running"));
  ASSERT_TRUE(running.started()) << QUORVEL_BINARY;
  settledDefaults();
  answerAll("beside a running one");
  EXPECT_FALSE(running.wait(0)) << running.errors();
}

// The launch agent on Linux is the systemd user unit and the autostart entry: no property list
// is written, and the one an earlier version left is removed, that file alone.
TEST_F(ProgramTest, NoLaunchAgentPropertyListIsWrittenAndAnEarlierOneIsRemoved) {
  const std::string folder = env.path("config/LaunchAgents");
  const std::string left = folder + "/" + LinuxHost::kBundleIdentifier + ".plist";
  const std::string other = folder + "/org.example.other.plist";
  fs::create_directories(folder);
  ASSERT_TRUE(os::FileSystem().writeFile(left, "<plist><dict/></plist>"));
  ASSERT_TRUE(os::FileSystem().writeFile(other, "<plist><dict/></plist>"));

  Program program(environment(), env.path("agent"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(startedUp(program)) << program.errors();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(env.path("config/autostart/") + LinuxHost::kBundleIdentifier + ".desktop"));
  program.signal(SIGTERM);
  ASSERT_TRUE(program.wait(kEndsWithin + 5)) << program.errors();

  // A start on a fresh home makes no such folder at all.
  fs::remove_all(folder);
  Program again(environment(), env.path("agent-again"));
  ASSERT_TRUE(again.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(startedUp(again)) << again.errors();
  EXPECT_FALSE(fs::exists(folder));
}

// On a display, the first run's welcome covers the screen; another application's window comes
// over it; a second start brings the welcome back in front, through the running one's socket.
TEST_F(ProgramTest, ASecondStartBringsTheRunningOnesScreenToTheFront) {
  testing::XServer x;
  ASSERT_TRUE(x.up()) << x.failure();
  Program first(environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"}), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(testing::eventually([&] { return x.topWindow() != XCB_WINDOW_NONE; }, 20))
      << "no window of the program came up: " << first.errors();
  // The running one's socket: the user's alone.
  const std::string inRun = env.path("run") + "/" + LinuxHost::kBundleIdentifier + ".sock";
  struct stat info {};
  ASSERT_EQ(stat(inRun.c_str(), &info), 0) << inRun;
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  settledDefaults();
  const xcb_window_t other = x.coverScreen();
  ASSERT_TRUE(testing::eventually([&] { return x.topWindow() == other; }));
  // It stays in front while nothing asks the program.
  usleep(500 * 1000);
  ASSERT_EQ(x.topWindow(), other);

  Program second(environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"}), env.path("second"));
  std::optional<int> status = second.wait(10);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(*status), 3);
  EXPECT_EQ(second.errors(), "Quorvel is already running.\n");
  EXPECT_TRUE(testing::eventually([&] { return x.topWindow() != other && x.topWindow() != XCB_WINDOW_NONE; }))
      << first.errors();
  EXPECT_FALSE(first.wait(0));
}

// No window of the running one shows (the day's routine is done) and the desktop has no tray:
// a second start opens its preferences, the way to them without a status item.
TEST_F(ProgramTest, ASecondStartOpensTheRunningOnesPreferencesWhenNoneOfItsWindowsShows) {
  testing::XServer x;
  ASSERT_TRUE(x.up()) << x.failure();
  storeDay(3600, 3600, 0);
  auto onDisplay = [&] { return environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"}); };
  Program first(onDisplay(), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(startedUp(first)) << first.errors();
  settledDefaults();
  ASSERT_EQ(x.topWindow(), XCB_WINDOW_NONE) << "a window of the program shows already";

  Program second(onDisplay(), env.path("second"));
  std::optional<int> status = second.wait(10);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(*status), 3);
  EXPECT_TRUE(testing::eventually([&] { return x.topWindow() != XCB_WINDOW_NONE; }))
      << "no preferences came up: " << first.errors();
  EXPECT_FALSE(first.wait(0));
}

// The X server goes away under the running program, as at an X11 log-out or when Xwayland ends:
// the program ends as a termination signal ends it, with no crash and its defaults whole.
TEST_F(ProgramTest, AnXServerThatGoesAwayEndsItInOrder) {
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(std::string("the X server ends by ") + sigabbrev_np(signal));
    testing::XServer x;
    ASSERT_TRUE(x.up()) << x.failure();
    // The routine was last shown yesterday: its list comes up at the start.
    storeDay(60, 3600, 86400);
    Program program(environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"}),
                    env.path(std::string("gone-") + sigabbrev_np(signal)));
    ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
    ASSERT_TRUE(testing::eventually([&] { return x.topWindow() != XCB_WINDOW_NONE; }, 20))
        << "no window of the program came up: " << program.errors();
    const std::map<std::string, os::Value> before = settledDefaults();
    ASSERT_FALSE(before.empty());

    x.end(signal);
    std::optional<int> status = program.wait(kEndsWithin);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status) << "\n"
                                                                           << program.errors();
    EXPECT_NE(program.output().find("applicationWillTerminate"), std::string::npos) << program.errors();
    const std::string reports = env.path("data/app.quorvel.Quorvel/CrashReports");
    EXPECT_TRUE(!fs::exists(reports) || fs::is_empty(reports)) << program.errors();
    EXPECT_FALSE(fs::exists(defaultsFile() + ".corrupt"));
    EXPECT_EQ(os::PlistFileDefaultsStore(defaultsFile()).load(), before);
  }
}

// Processes of the user's own ask for the front without pause, every one answered at once: the
// program keeps one raise at a time on its main queue, so a termination signal in the middle of
// the flood still ends it at once.
TEST_F(ProgramTest, AFloodOfFrontRequestsHoldsUpNoSignal) {
  testing::XServer x;
  ASSERT_TRUE(x.up()) << x.failure();
  Program program(environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"}), env.path("flooded"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(testing::eventually([&] { return x.topWindow() != XCB_WINDOW_NONE; }, 20))
      << "no window of the program came up: " << program.errors();
  ASSERT_TRUE(testing::eventually([&] { return program.catches(SIGTERM); })) << program.errors();
  const std::string socket = env.path("run") + "/" + LinuxHost::kBundleIdentifier + ".sock";
  std::atomic<bool> stop{false};
  std::atomic<long> answered{0};
  std::vector<std::thread> flooders;
  for (int i = 0; i < 8; ++i)
    flooders.emplace_back([&] {
      while (!stop)
        if (askLocal(socket, kFrontRequest)) ++answered;
    });
  // In full flood, however fast this machine answers.
  const bool going = testing::eventually([&] { return answered.load() > 1000; }, 60);
  const auto sent = Clock::now();
  program.signal(SIGTERM);
  std::optional<int> status = program.wait(kEndsWithin + 30);
  const double took = secondsSince(sent);
  stop = true;
  for (std::thread& t : flooders) t.join();
  EXPECT_TRUE(going) << "the flood never got going: " << answered.load() << " answers";
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status) << "\n"
                                                                         << program.errors();
  EXPECT_LT(took, kEndsWithin);
}

// What the process maps when its first window (the first run's welcome) is mapped, read from
// /proc with the process stopped at that moment: Qt, which draws it, and neither the sound
// server's library nor Qt WebEngine, which it does not need; nor has it written the start-up's
// settings, the autostart entry or the statistics file's header (their fsyncs), nor run systemctl
// for its user unit. They all come once the window is up.
TEST_F(ProgramTest, AtItsFirstWindowTheProgramMapsWhatDrawsItAndHasNotWaitedForTheRest) {
  testing::XServer x;
  ASSERT_TRUE(x.up()) << x.failure();
  // A user manager, as on a systemd desktop: its socket, and a systemctl that notes each run
  // (systemd --user cannot run in the test's container).
  testing::ListeningSocket userManager(env.path("run/systemd/private"));
  fs::create_directories(env.path("bin"));
  const std::string systemctlRuns = env.path("systemctl-runs");
  std::ofstream(env.path("bin/systemctl")) << "#!/bin/sh\necho \"$@\" >> '" << systemctlRuns << "'\n";
  ASSERT_EQ(chmod(env.path("bin/systemctl").c_str(), 0755), 0);
  std::vector<std::string> environment{"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"};
  for (const std::string& e : this->environment())
    environment.push_back(e.rfind("PATH=", 0) == 0 ? "PATH=" + env.path("bin") + ":" + e.substr(5) : e);
  const std::vector<std::string> deferred{
      defaultsFile(), env.path("config/autostart/") + LinuxHost::kBundleIdentifier + ".desktop",
      env.path("data/") + LinuxHost::kBundleIdentifier + "/qvrlStats.csv", systemctlRuns};
  xcb_connection_t* c = xcb_connect(x.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  const char pidName[] = "_NET_WM_PID";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(pidName), pidName), nullptr);
  ASSERT_NE(atom, nullptr);
  const xcb_atom_t pidAtom = atom->atom;
  free(atom);
  xcb_flush(c);

  Program program(environment, env.path("first"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  const std::string maps = "/proc/" + std::to_string(program.pid()) + "/maps";
  std::string atFirstWindow;
  std::vector<std::string> writtenAtFirstWindow;
  const Clock::time_point start = Clock::now();
  while (atFirstWindow.empty() && secondsSince(start) < 30 && !xcb_connection_has_error(c)) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      usleep(2000);
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      xcb_get_property_reply_t* owner = xcb_get_property_reply(
          c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      if (owner && xcb_get_property_value_length(owner) == 4 &&
          *static_cast<uint32_t*>(xcb_get_property_value(owner)) == static_cast<uint32_t>(program.pid())) {
        program.signal(SIGSTOP);
        atFirstWindow = testing::readFile(maps);
        for (const std::string& file : deferred)
          if (fs::exists(file)) writtenAtFirstWindow.push_back(file);
        program.signal(SIGCONT);
      }
      free(owner);
    }
    free(event);
  }
  const double mappedAfter = secondsSince(start);
  xcb_disconnect(c);
  ASSERT_FALSE(atFirstWindow.empty()) << "no window of the program was mapped: " << program.errors();
  EXPECT_NE(atFirstWindow.find("libQt6Gui"), std::string::npos);
  EXPECT_EQ(atFirstWindow.find("libQt6WebEngine"), std::string::npos);
  // What waits for the window waits at most kFirstWindowWaitSeconds: on a machine so loaded that
  // the window came later, that work has rightly run before it.
  if (mappedAfter < LinuxHost::kFirstWindowWaitSeconds) {
    EXPECT_EQ(atFirstWindow.find("libpulse"), std::string::npos)
        << "the sound library is mapped at the first window";
    EXPECT_EQ(writtenAtFirstWindow, std::vector<std::string>{}) << "written before the first window";
  } else {
    std::fprintf(stderr,
                 "the first window came after %.1f s, past the wait: only what follows it is judged\n",
                 mappedAfter);
  }
  EXPECT_TRUE(
      testing::eventually([&] { return testing::readFile(maps).find("libpulse") != std::string::npos; }, 20))
      << "the first probe of the microphone did not follow the window";
  for (const std::string& file : deferred)
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(file); }, 20))
        << file << " did not follow the window";
  EXPECT_NE(testing::readFile(systemctlRuns).find("--user enable --now --no-block"), std::string::npos)
      << testing::readFile(systemctlRuns);
}

// The program's covering screens on a display of the test's own, beside another application's
// window.
class CoveringScreenTest : public ProgramTest {
 protected:
  void SetUp() override { ASSERT_TRUE(x.up()) << x.failure(); }
  std::vector<std::string> onDisplay() const {
    return environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"});
  }
  // Another application's window comes over everything and takes the keyboard.
  xcb_window_t anotherApplicationInFront() {
    const xcb_window_t other = x.coverScreen();
    x.focus(other);
    EXPECT_TRUE(testing::eventually([&] { return x.topWindow() == other; }));
    EXPECT_EQ(x.inputFocus(), other);
    return other;
  }
  // Whether `window` is the top one and has the keyboard, within a few seconds.
  bool inFrontWithTheKeyboard(xcb_window_t window) {
    bool inFront = testing::eventually([&] { return x.topWindow() == window; });
    bool keyboard = testing::eventually([&] { return x.inputFocus() == window; });
    EXPECT_TRUE(inFront) << "window " << x.topWindow() << " is in front, not the program's " << window;
    EXPECT_TRUE(keyboard) << "window " << x.inputFocus() << " has the keyboard, not the program's " << window;
    return inFront && keyboard;
  }
  // The way-out chord reaches the program, which takes its screen away from over `other`.
  void typeTheWayOut(Program& program, xcb_window_t other) {
    x.type(XK_Escape, {XK_Control_L, XK_Shift_L, XK_Super_L});
    EXPECT_TRUE(testing::eventually([&] { return x.topWindow() == other; }))
        << "the way-out chord did not reach the program";
    EXPECT_FALSE(program.wait(0)) << program.errors();
  }

  testing::XServer x;
};

// Another application's window is in front and has the keyboard when the night begins: the
// night's first screen comes over it and takes the keyboard.
TEST_F(CoveringScreenTest, TheNightsFirstScreenTakesTheKeyboardFromTheApplicationInFront) {
  // The day began an hour ago with its routine done; the night begins a few seconds after the
  // start-up.
  storeDay(3600, 12, 0);
  Program program(onDisplay(), env.path("night"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  settledDefaults();
  const xcb_window_t other = anotherApplicationInFront();

  ASSERT_TRUE(
      testing::eventually([&] { return x.topWindow() != other && x.topWindow() != XCB_WINDOW_NONE; }, 30))
      << "the night's first screen did not come over the other window: " << program.errors();
  ASSERT_TRUE(inFrontWithTheKeyboard(x.topWindow()));
  typeTheWayOut(program, other);
}

// Another application's window comes over the morning routine's screen and takes the keyboard,
// as some window managers let a newly opened window do: the screen takes both back, on the list
// and again while a habit runs, and the way-out chord still reaches the program.
TEST_F(CoveringScreenTest, ACoverTakesTheKeyboardBackFromAWindowThatTookIt) {
  // The day began a minute ago; the routine was last shown yesterday: the list comes up at start.
  storeDay(60, 3600, 86400);
  Program program(onDisplay(), env.path("morning"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(testing::eventually([&] { return x.topWindow() != XCB_WINDOW_NONE; }, 20))
      << "the morning list did not come up: " << program.errors();
  const xcb_window_t routine = x.topWindow();
  ASSERT_TRUE(inFrontWithTheKeyboard(routine));
  const xcb_window_t other = x.coverScreen();
  x.focus(other);
  ASSERT_TRUE(inFrontWithTheKeyboard(routine)) << "on the list: " << program.errors();
  // Return starts the habit once the list's 30-second reflection is over.
  sleep(31);
  x.type(XK_Return);

  x.raise(other);
  x.focus(other);
  ASSERT_TRUE(inFrontWithTheKeyboard(routine)) << "during the habit: " << program.errors();
  typeTheWayOut(program, other);
}

// A habit done in the person's own applications names one by its Name: the program launches it
// from its desktop entry, and a real client's window that no entry knows and that names no pid
// comes to the front and is hidden (no window manager runs: unmapped).
TEST_F(CoveringScreenTest, AWindowWithoutADesktopEntryIsHiddenWhileAHabitRunsInTheApplications) {
  const std::string launched = env.path("launched");
  const std::string recorder = env.path("recorder.sh");
  {
    std::ofstream(recorder) << "#!/bin/sh\ntouch '" << launched << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    fs::create_directories(env.path("data/applications"));
    std::ofstream(env.path("data/applications/org.quorvel.Recorder.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Habit Recorder\nExec=" << recorder << "\n";
  }
  storeDay(60, 3600, 86400, {},
           R"([{"name": "Write", "durationSeconds": 60, "videoUrl": [], "allowApps": ["habit recorder"]}])");
  Program program(onDisplay(), env.path("habit"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(testing::eventually([&] { return x.topWindow() != XCB_WINDOW_NONE; }, 20))
      << "the morning list did not come up: " << program.errors();
  ASSERT_TRUE(inFrontWithTheKeyboard(x.topWindow()));
  // Return starts the habit once the list's 30-second reflection is over.
  sleep(31);
  x.type(XK_Return);
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(launched); }))
      << "the habit's application was not launched: " << program.errors();

  env.set("DISPLAY", x.display());
  testing::ChildProcess stray({"xmessage", "-name", "stray", "no entry"}, env.path("xmessage.log"));
  ASSERT_TRUE(stray.started()) << "cannot start xmessage (package x11-utils)";
  xcb_window_t window = XCB_WINDOW_NONE;
  ASSERT_TRUE(testing::eventually([&] {
    return (window = x.mappedWindowOfClass("Xmessage")) != XCB_WINDOW_NONE;
  })) << "xmessage put up no window";
  x.focus(window);
  EXPECT_TRUE(testing::eventually([&] { return !x.isMapped(window); }))
      << "the window without an entry stayed: " << program.errors();
  EXPECT_FALSE(program.wait(0)) << program.errors();
}

TEST_F(ProgramTest, ARelaunchedInstanceWaitsForTheOneItReplaces) {
  Program first(environment(), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  settledDefaults();

  Program relaunched(environment({"QUORVEL_RELAUNCHED=1"}), env.path("relaunched"));
  EXPECT_FALSE(relaunched.wait(1.0)) << relaunched.errors();
  first.signal(SIGTERM);
  ASSERT_TRUE(first.wait(kEndsWithin));
  // It takes over the lock and runs on.
  EXPECT_TRUE(testing::eventually([] { return !InstanceLock().acquire(instanceLockPath(), 0); }));
  EXPECT_FALSE(relaunched.wait(0)) << relaunched.errors();
  // Its handlers come just after the lock; a signal before them would end it the default way.
  ASSERT_TRUE(testing::eventually([&] { return relaunched.catches(SIGTERM); }));
  relaunched.signal(SIGTERM);
  std::optional<int> status = relaunched.wait(kEndsWithin);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status);
}

// A defaults file the program cannot read is never replaced: it says so once and runs on its
// defaults in memory. The file has mode 000, as a user would meet it. Root reads such a file all the
// same (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), and CI runs as root; so as root the program runs
// under setpriv without those two capabilities, for which mode 000 holds as for anyone else. (A
// folder or a FIFO at the path are unreadable for root too; the store's own tests take those.)
TEST_F(ProgramTest, AnUnreadableDefaultsFileIsLeftAsItIsAndTheProgramRunsOn) {
  const std::string original = os::plistToBinary(os::Value::dict({{"kept", os::Value::string("as it was")}}));
  putDefaults(original, 0000);
  std::vector<std::string> launcher;
  if (geteuid() == 0) {
    launcher = {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
                "--bounding-set=-dac_override,-dac_read_search"};
  }
  Program program(environment(), env.path("unreadable"), launcher);
  ASSERT_TRUE(program.started()) << launcher.size();
  ASSERT_TRUE(startedUp(program)) << program.errors();
  ASSERT_FALSE(program.wait(0.5)) << describe(program.wait(0)) << "\n" << program.errors();
  program.signal(SIGTERM);
  std::optional<int> status = program.wait(kEndsWithin);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status);

  const std::string errors = program.errors();
  const std::string said = "cannot read the settings file " + defaultsFile();
  EXPECT_NE(errors.find(said), std::string::npos) << errors;
  EXPECT_EQ(errors.find(said), errors.rfind(said)) << "said more than once: " << errors;
  // Untouched: its mode, its bytes, and nothing beside it (no copy set aside, no temporary file).
  struct stat info {};
  ASSERT_EQ(stat(defaultsFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0u);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(defaultsFolder()))
    if (entry.path() != instanceLockPath()) beside.push_back(entry.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{fs::path(defaultsFile()).filename()});
  ASSERT_EQ(chmod(defaultsFile().c_str(), 0600), 0);  // so that a test run by a user can read it back
  EXPECT_EQ(testing::readFile(defaultsFile()), original);
}

// A read-only config folder (an ext4 remounted read-only after an error, a managed home): a real
// read-only mount of it, in a mount namespace of the program's own. The program runs on its
// settings in memory and says once where its lock is instead; one instance per home still holds
// (the lock file that is there, locked read-only; else the runtime folder's), and a second start
// under the same mount says it is already running.
TEST_F(ProgramTest, AReadOnlyConfigFolderStopsNoStartAndStillAllowsOneInstance) {
  ASSERT_EQ(geteuid(), 0u) << "a read-only mount of the config folder needs root (CI runs as root)";
  const std::vector<std::string> readOnly = {
      "/usr/bin/unshare",
      "--mount",
      "--propagation",
      "private",
      "/bin/sh",
      "-c",
      "mount --bind \"$QUORVEL_TEST_RO\" \"$QUORVEL_TEST_RO\" && "
      "mount -o remount,bind,ro \"$QUORVEL_TEST_RO\" && exec \"$0\" \"$@\""};
  for (const bool lockFileThere : {true, false}) {
    SCOPED_TRACE(lockFileThere ? "with the lock file" : "without the lock file");
    storeDay(3600, 3600, 60);
    fs::remove(instanceLockPath());
    fs::remove(runtimeInstanceLockPath());
    if (lockFileThere) std::ofstream(instanceLockPath()).close();
    const std::vector<std::string> environment = this->environment({"QUORVEL_TEST_RO=" + env.path("config")});
    Program first(environment, env.path("ro-first"), readOnly);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(startedUp(first)) << describe(first.wait(0)) << "\n" << first.errors();
    // The lock is held where the program says, against this process too (outside its namespace).
    const std::string heldAt = lockFileThere ? instanceLockPath() : runtimeInstanceLockPath();
    InstanceLock probe;
    EXPECT_FALSE(probe.acquire(heldAt, 0));
    EXPECT_TRUE(probe.heldElsewhere()) << heldAt << ": " << probe.error();
    EXPECT_EQ(fs::exists(instanceLockPath()), lockFileThere);

    Program second(environment, env.path("ro-second"), readOnly);
    std::optional<int> status = second.wait(10);
    ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status) << "\n" << second.errors();
    EXPECT_EQ(WEXITSTATUS(*status), kAlreadyRunningExitStatus);
    EXPECT_EQ(second.errors(), "Quorvel is already running.\n");

    ASSERT_FALSE(first.wait(0.5)) << describe(first.wait(0)) << "\n" << first.errors();
    ASSERT_TRUE(testing::eventually([&] { return first.catches(SIGTERM); }));
    first.signal(SIGTERM);
    status = first.wait(kEndsWithin);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status);
    const std::string errors = first.errors();
    const std::string said = "the instance lock cannot be kept at ";
    if (lockFileThere) {
      EXPECT_EQ(errors.find(said), std::string::npos) << errors;
    } else {
      EXPECT_NE(errors.find(said + instanceLockPath() + ": Read-only file system; it is kept at " +
                            runtimeInstanceLockPath()),
                std::string::npos)
          << errors;
      EXPECT_EQ(errors.find(said), errors.rfind(said)) << "said more than once: " << errors;
    }
    const std::string unsaved = "the user defaults could not be written";
    EXPECT_EQ(errors.find(unsaved), errors.rfind(unsaved)) << "said more than once: " << errors;
    EXPECT_EQ(testing::readFile(defaultsFile()), seeded_) << "the read-only settings file changed";
  }
}

// FIFOs where it keeps its debug log, its statistics and the sync file: the morning routine comes
// up, a termination signal ends the program at once, and the FIFOs are left as they are.
TEST_F(ProgramTest, FifosWhereItKeepsItsFilesHoldNothingUp) {
  const std::string support = env.path("data/app.quorvel.Quorvel");
  fs::create_directories(support);
  fs::create_directories(env.path("sync"));
  const std::vector<std::string> fifos = {support + "/Debug_Logs.txt", support + "/qvrlStats.csv",
                                          env.path("sync/timestamp.plist")};
  for (const std::string& fifo : fifos) ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  // The day began an hour ago and the morning routine has not been shown: it reads the sync file.
  storeDay(3600, 3600, 2 * 86400, {{"kUserdefaultsSelectedFolder", os::Value::string(env.path("sync"))}});
  Program program(environment(), env.path("fifos"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(startedUp(program)) << program.errors();
  EXPECT_TRUE(testing::eventually([&] {
    return program.output().find("unable to create the file") != std::string::npos;
  })) << program.output();
  ASSERT_TRUE(testing::eventually([&] { return program.catches(SIGTERM); }));
  program.signal(SIGTERM);
  std::optional<int> status = program.wait(kEndsWithin);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status);
  for (const std::string& fifo : fifos) EXPECT_TRUE(fs::is_fifo(fifo)) << fifo;
  const std::string errors = program.errors();
  EXPECT_NE(errors.find("Debug log: cannot use " + fifos[0] + ": not a regular file"), std::string::npos)
      << errors;
}

// libplist recurses once per level; this file used to overflow the stack at every start.
TEST_F(ProgramTest, ADefaultsFileNestedTooDeepIsMovedAsideAndTheProgramStarts) {
  std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
  for (int k = 0; k < 200000; ++k) deep += "<array>";
  putDefaults(deep, 0600);
  Program program(environment(), env.path("deep"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(startedUp(program)) << describe(program.wait(0)) << "\n" << program.errors();
  EXPECT_FALSE(settledDefaults().empty());  // a fresh file
  EXPECT_FALSE(program.wait(0)) << program.errors();

  EXPECT_EQ(testing::readFile(defaultsFile() + ".corrupt"), deep);
  EXPECT_NE(program.errors().find("kept as " + defaultsFile() + ".corrupt"), std::string::npos)
      << program.errors();
  struct stat info {};
  ASSERT_EQ(stat(defaultsFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  program.signal(SIGTERM);
  std::optional<int> status = program.wait(kEndsWithin);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status);
  EXPECT_TRUE(fs::is_empty(env.path("data/app.quorvel.Quorvel/CrashReports")));
}

// The browser bridge's wiring: the program registers the host beside it with the browsers found
// under its home, and that host, started as a browser starts it, reaches the program.
TEST_F(ProgramTest, ItRegistersItsBrowserHostAndTheHostReachesIt) {
  fs::create_directories(env.path("config/chromium"));
  fs::create_directories(env.path("home/.mozilla"));
  Program program(environment(), env.path("bridge"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  const std::string socket = env.path("run") + "/app.quorvel.Quorvel.browsers.sock";
  struct stat info {};
  ASSERT_TRUE(testing::eventually([&] { return stat(socket.c_str(), &info) == 0; }, 20)) << program.errors();
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string host = fs::path(QUORVEL_BINARY).parent_path().string() + "/quorvel-browser-host";
  for (const char* manifest : {"config/chromium/NativeMessagingHosts/app.quorvel.browser_bridge.json",
                               "home/.mozilla/native-messaging-hosts/app.quorvel.browser_bridge.json"}) {
    nlohmann::json m = nlohmann::json::parse(testing::readFile(env.path(manifest)), nullptr, false);
    EXPECT_EQ(m.value("path", ""), host) << manifest;
  }

  testing::BrowserEnd browser;
  ASSERT_TRUE(browser.ok());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, browser.hostIn(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, browser.hostOut(), STDOUT_FILENO);
  std::vector<std::string> arguments = {host, "chrome-extension://lgcgbiicaefaaejpbejgndlmcgbkbhcn/"};
  std::vector<char*> argv = {arguments[0].data(), arguments[1].data(), nullptr};
  std::vector<std::string> variables = environment();
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data()), 0) << host;
  posix_spawn_file_actions_destroy(&actions);
  std::optional<nlohmann::json> status = browser.receive(10);
  browser.closeInput();  // the host ends with its input
  int ended = 0;
  EXPECT_EQ(waitpid(pid, &ended, 0), pid);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, nlohmann::json({{"type", "status"}, {"connected", true}}));
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0);
}

}  // namespace
}  // namespace linuxhost
