// Xwayland ending under a compositor that goes on: KWin and sway start it again (sway once it
// has run more than five seconds). The program runs on that Xwayland, on KWin by its own choice,
// on sway as a person's own QT_QPA_PLATFORM=xcb puts it there, with a focus block running: it
// ends in order, as a termination signal ends it, and comes back on the Xwayland started again
// with the block going on. Where the compositor itself ends (sway's log-out), the end is final.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/acceptance/desktop_session.h"
#include "tests/acceptance/session_compositors.h"
#include "tests/acceptance/sway_session.h"
#include "tests/acceptance/view_frames_file.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/returning_user.h"
#include "tests/linux/running_program.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;
using acceptance::kPatience;
using testing::Program;

// A compositor, how the session's display goes away under the program, and whether the session
// goes on.
struct Ending {
  const char* name;
  std::function<std::unique_ptr<Compositor>(testing::TempEnv&)> start;
  // What the program's environment has beside the compositor's session.
  std::vector<std::string> beside;
  // Brings it about; "" once done, else what failed.
  std::function<std::string(Compositor&)> end;
  bool sessionGoesOn;
};

void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }

// The processes whose command line's words are `words` first, the first by its file name.
std::vector<pid_t> processesOf(const std::vector<std::string>& words) {
  std::vector<pid_t> found;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream line(testing::readFile(entry.path().string() + "/cmdline"));
    bool all = true;
    for (size_t i = 0; i < words.size() && all; ++i) {
      std::string got;
      all = bool(std::getline(line, got, '\0')) &&
            (i == 0 ? fs::path(got).filename() == fs::path(words[0]).filename() : got == words[i]);
    }
    if (all) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

// The program's instances with `home` as their home, but `other`.
std::vector<pid_t> instancesBut(pid_t other, const std::string& home) {
  std::vector<pid_t> found;
  for (pid_t pid : processesOf({QUORVEL_BINARY}))
    if (pid != other &&
        testing::readFile("/proc/" + std::to_string(pid) + "/environ").find("HOME=" + home + '\0') !=
            std::string::npos)
      found.push_back(pid);
  return found;
}

// The process that listens on the socket at `path`; 0 when none does.
pid_t listenerOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ucred peer{};
  socklen_t size = sizeof peer;
  const bool known = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
  close(fd);
  return known ? peer.pid : 0;
}

// A process the test did not start, ended with it.
struct Stray {
  pid_t pid = 0;
  ~Stray() {
    if (pid > 0) kill(pid, SIGKILL);
  }
};

// A crash of Xwayland's, once it has run long enough to be started again.
std::string killXwayland(Compositor& compositor) {
  const std::vector<pid_t> xwayland = processesOf({"Xwayland", compositor.display()});
  if (xwayland.size() != 1) return "no one Xwayland of " + compositor.display();
  auto ranSeconds = [&] {
    const std::string stat = testing::readFile("/proc/" + std::to_string(xwayland[0]) + "/stat");
    std::istringstream in(stat.substr(stat.rfind(')') + 1));
    const std::vector<std::string> fields{std::istream_iterator<std::string>(in), {}};
    std::istringstream uptime(testing::readFile("/proc/uptime"));
    double up = 0;
    uptime >> up;
    // Its start in clock ticks since the boot: the 22nd field, the 20th after the name.
    return fields.size() < 20 ? 0 : up - std::stod(fields[19]) / double(sysconf(_SC_CLK_TCK));
  };
  if (!testing::eventually([&] { return ranSeconds() > 6; }, 30)) return "Xwayland's age cannot be read";
  kill(xwayland[0], SIGKILL);
  return "";
}

const Ending kEndings[] = {
    {"kwin_XwaylandKilled",
     [](testing::TempEnv& env) { return std::make_unique<KWin>(env); },
     {},
     killXwayland,
     true},
    // sway starts again only an Xwayland that ran more than five seconds.
    {"sway_XwaylandKilled",
     [](testing::TempEnv& env) { return std::make_unique<Sway>(env.path("sway.log")); },
     {"QT_QPA_PLATFORM=xcb"},
     [](Compositor& sway) {
       if (std::string problem = killXwayland(sway); !problem.empty()) return problem;
       // The Xwayland started again lets the test's user in, as the session's own user is.
       return testing::eventually([&] { return static_cast<Sway&>(sway).admitThisUser(); }, 30)
                  ? std::string()
                  : std::string("no Xwayland came back");
     },
     true},
    // Its log-out: the compositor ends, its Xwayland with it.
    {"sway_CompositorExits",
     [](testing::TempEnv& env) { return std::make_unique<Sway>(env.path("sway.log")); },
     {"QT_QPA_PLATFORM=xcb"},
     [](Compositor& sway) {
       return static_cast<Sway&>(sway).exit() ? std::string() : std::string("sway did not end");
     },
     false},
};

class XwaylandRestartTest : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    chmod(env.path("run").c_str(), 0700);
    compositor = GetParam().start(env);
    ASSERT_TRUE(compositor->up()) << compositor->failure();
    compositor->lendXAuthority(env);
  }
  // The program's environment as the compositor's session gives it.
  std::vector<std::string> session() const {
    std::vector<std::string> extra = {"WAYLAND_DISPLAY=" + compositor->socket(),
                                      "DISPLAY=" + compositor->display(), "QUORVEL_VIEW_FRAMES=" + frames()};
    if (!compositor->xAuthority().empty()) extra.push_back("XAUTHORITY=" + compositor->xAuthority());
    for (const std::vector<std::string>& more : {compositor->session(), GetParam().beside})
      extra.insert(extra.end(), more.begin(), more.end());
    return testing::programEnvironment(env, clock.timeZone(), extra);
  }
  std::string frames() const { return env.path("frames.txt"); }
  std::string debugLog() const {
    return testing::readFile(env.path("data/app.quorvel.Quorvel/Debug_Logs.txt"));
  }
  // A person who used the program before, their morning routine done, in a day begun an hour ago.
  void storeReturningUser() {
    testing::storeReturningUser(
        env.path("config"),
        R"({"morningHabits": [{"name": "Water", "durationSeconds": 60, "videoUrl": []}], "eveningHabits": [],)"
        R"( "breakActivities": [], "breakAfterMinutes": 600, "startTime": ")" +
            clock.clockIn(-3600) + R"(", "shutOffTime": ")" + clock.clockIn(3600) + R"("})",
        0);
  }
  // Where the view shows, once it does (Xwayland's windows stand where the program put them).
  std::optional<QRect> frameOf(const std::string& path) const {
    const std::optional<acceptance::ShownView> view =
        acceptance::shownView(acceptance::readViewFrames(frames()), path);
    return view ? std::optional<QRect>(view->frame) : std::nullopt;
  }
  // The desktop entry's "Start Focus" action, as a launcher's menu runs it, once the instance
  // `running` listens: it opens its first focus row; "" once it answered.
  std::string askForTheFocusRow(const std::string& name, pid_t running) {
    if (!testing::eventually([&] { return listenerOf(env.path("run/app.quorvel.Quorvel.sock")) == running; },
                             kPatience))
      return "the instance does not listen for a second start";
    Program asking(session(), env.path(name), {}, {"--start-focus"});
    const std::optional<int> status = asking.wait(60);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0
               ? std::string()
               : "the focus row was not answered: " + testing::describe(status) + " " + asking.errors();
  }
  // Clicks the view's middle once it shows there, on a window of the program's the X server has
  // mapped (the program may draw a view before its window is where it says); false when it did not.
  bool clickView(testing::XConnection& x, const std::string& path) {
    std::optional<QRect> r;
    auto mappedThere = [&] {
      const xcb_window_t window = x.mappedWindowOfClass("quorvel", true);
      if (window == XCB_WINDOW_NONE) return false;
      xcb_connection_t* c = x.connection();
      xcb_translate_coordinates_reply_t* at =
          xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x.root(), 0, 0), nullptr);
      xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
      const bool holds =
          at && size && QRect(at->dst_x, at->dst_y, size->width, size->height).contains(r->center());
      free(at);
      free(size);
      return holds;
    };
    if (!testing::eventually([&] { return (r = frameOf(path)).has_value() && mappedThere(); }, kPatience))
      return false;
    x.click(r->center().x(), r->center().y());
    return true;
  }
  // A five-minute block begun in the focus start window as a person begins one.
  std::string startFocusBlock(pid_t running) {
    if (std::string problem = askForTheFocusRow("asking", running); !problem.empty()) return problem;
    testing::XConnection x(compositor->display());
    if (!x.connected()) return "cannot connect to " + compositor->display();
    if (!clickView(x, "startingFocusModeVc/textFieldMinutesValue")) return "no focus start window";
    x.type(XK_a, {XK_Control_L});
    x.type(XK_5);
    // A click that did not take leaves the window up, and a person clicks again.
    for (int tries = 0; tries < 3; ++tries) {
      if (!clickView(x, "startingFocusModeVc/btnStartFocus")) return tries ? "" : "no start button";
      if (testing::eventually([&] { return !frameOf("startingFocusModeVc/btnStartFocus"); }, 5)) break;
    }
    return testing::eventually([&] { return debugLog().find("focus mode Started") != std::string::npos; },
                               kPatience)
               ? ""
               : "the block did not start";
  }

  testing::TempEnv env;
  const testing::NoonClock clock;
  std::unique_ptr<Compositor> compositor;
};

TEST_P(XwaylandRestartTest, TheProgramComesBackWhereTheSessionGoesOn) {
  const Ending& ending = GetParam();
  storeReturningUser();
  Program program(session(), env.path("quorvel"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  const std::string started = startFocusBlock(program.pid());
  ASSERT_EQ(started, "") << program.errors();

  ASSERT_EQ(ending.end(*compositor), "");
  // Ended as a termination signal ends it: its clean-up, status 0, no crash report.
  const std::optional<int> status = program.wait(60);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << testing::describe(status) << "\n"
                                                                         << program.errors();
  EXPECT_NE(program.output().find("applicationWillTerminate"), std::string::npos) << program.errors();
  const std::string reports = env.path("data/app.quorvel.Quorvel/CrashReports");
  EXPECT_FALSE(fs::exists(reports) && !fs::is_empty(reports)) << program.errors();
  // A relaunch is started before the instance it follows has ended.
  const std::vector<pid_t> next = instancesBut(program.pid(), env.path("home"));
  Stray again{next.empty() ? 0 : next.front()};
  if (!ending.sessionGoesOn) {
    EXPECT_TRUE(next.empty()) << "an instance came after the session ended:\n" << program.errors();
    return;
  }
  ASSERT_EQ(next.size(), 1u) << "no instance came back:\n" << program.errors();

  EXPECT_TRUE(testing::eventually(
      [&] { return debugLog().find("focus block goes on after the relaunch") != std::string::npos; },
      kPatience))
      << program.errors();
  // The instance that came back answers on its socket and shows its window on the new Xwayland:
  // the block's first row, asked again, offers to abort the block that runs.
  ASSERT_EQ(askForTheFocusRow("asking-again", again.pid), "") << program.errors();
  EXPECT_TRUE(testing::eventually([&] { return frameOf("abortingFocusModeVc").has_value(); }, kPatience))
      << program.errors();
  EXPECT_EQ(testing::readFile(env.path("data/app.quorvel.Quorvel/qvrlStats.csv")).find("\nfocus block,"),
            std::string::npos)
      << "the block's row was written: it ended";
  EXPECT_EQ(kill(again.pid, 0), 0) << "the instance that came back ended:\n" << program.errors();
}

INSTANTIATE_TEST_SUITE_P(Ways, XwaylandRestartTest, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace linuxhost
