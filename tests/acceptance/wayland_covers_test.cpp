// The built program on headless Wayland compositors of the test's own, each with Xwayland and two
// outputs side by side: sway (where the program stays on Wayland), mutter and KWin (where it runs
// on Xwayland by itself). Every output covered, over a window opened before the cover and one
// opened after, the keys with the cover, and again after each of the compositor's own keys that
// would take a cover away. Each compositor is driven through its own interfaces: sway's virtual
// keyboard (wtype), screenshots (grim) and IPC (swaymsg); mutter's RemoteDesktop and ScreenCast
// (PipeWire) on a session bus of the test's own; KWin's fake input and ScreenShot2. The bare
// background is magenta (sway's own; elsewhere a desktop window of the test's, as a shell shows),
// another application's windows cyan (xmessage): an output is covered when neither shows.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/workspace.h"
#include "platform/linux/x11_windows.h"
#include "platform/os/notifications.h"
#include "tests/acceptance/session_compositors.h"
#include "tests/acceptance/sway_session.h"
#include "tests/acceptance/view_frames_file.h"
#include "tests/linux/child_process.h"
#include "tests/linux/executor_host.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/private_bus.h"
#include "tests/linux/running_program.h"
#include "tests/linux/x_server.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::Program;
using testing::runToEnd;

// What shows where nothing covers an output (the desktop's background), and another
// application's windows.
const QColor kBare(255, 0, 255);
const QColor kOther(0, 255, 255);
// The program puts a cover up again within a second; the test's patience is for a machine
// loaded by a whole parallel suite, where a key and a re-map each wait their turn.
constexpr double kBackWithin = 10.0;
// How long every output must go on showing the covers once they show after a key.
constexpr double kStaysFor = 2.0;

// Bare mutter (gnome-shell wants logind), headless with two virtual monitors; PipeWire and its
// session manager for its ScreenCast.
class Mutter : public SessionCompositor {
 public:
  explicit Mutter(testing::TempEnv& env) : SessionCompositor(env, "mutter") {
    if (!up()) return;
    pipewire_ = ChildProcess(environment({"pipewire"}), env.path("pipewire.log"));
    testing::eventually([&] { return fs::exists(runtime_ + "/pipewire-0") || !pipewire_.running(); }, 10);
    sessionManager_ = ChildProcess(environment({"wireplumber"}), env.path("wireplumber.log"));
    if (!fs::exists(runtime_ + "/pipewire-0") || !sessionManager_.started()) {
      failure_ =
          "cannot start PipeWire and WirePlumber for mutter's screen casts (packages pipewire, "
          "wireplumber): " +
          testing::readFile(env.path("pipewire.log"));
      return;
    }
    const std::string monitor = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    start(environment({"GSETTINGS_BACKEND=memory", "mutter", "--headless", "--wayland", "--virtual-monitor",
                       monitor, "--virtual-monitor", monitor, "--", sessionScript(runtime_, true)}),
          "mutter");
    if (!up()) return;
    bus_client_ = std::make_unique<BusClient>(bus_.address());
    std::string error;
    GVariant* made = bus_client_->call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop,
                                       "CreateSession", nullptr, "(o)", error);
    if (made) {
      const gchar* path = nullptr;
      g_variant_get(made, "(&o)", &path);
      input_ = path;
      g_variant_unref(made);
      if (GVariant* started =
              bus_client_->call(kRemoteDesktop, input_, "org.gnome.Mutter.RemoteDesktop.Session", "Start",
                                nullptr, nullptr, error))
        g_variant_unref(started);
    }
    if (!error.empty()) failure_ = "mutter's RemoteDesktop: " + error;
  }
  ~Mutter() override { process_.stop(); }

  // One frame of the monitor's screen cast, through PipeWire into a PNG (gst-launch).
  QImage shot(int output) override {
    std::string error;
    GVariant* made = bus_client_->call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                                       "CreateSession", g_variant_new("(a{sv})", nullptr), "(o)", error);
    if (!made) return {};
    const gchar* sessionPath = nullptr;
    g_variant_get(made, "(&o)", &sessionPath);
    const std::string session = sessionPath;
    g_variant_unref(made);
    const char* kSession = "org.gnome.Mutter.ScreenCast.Session";
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(0));
    GVariant* recorded = bus_client_->call(
        kScreenCast, session, kSession, "RecordMonitor",
        g_variant_new("(sa{sv})", ("Meta-" + std::to_string(output)).c_str(), &properties), "(o)", error);
    QImage image;
    if (recorded) {
      const gchar* streamPath = nullptr;
      g_variant_get(recorded, "(&o)", &streamPath);
      const std::string stream = streamPath;
      g_variant_unref(recorded);
      const std::optional<uint32_t> node = bus_client_->awaitSignal(
          stream, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded",
          [&] {
            if (GVariant* r =
                    bus_client_->call(kScreenCast, session, kSession, "Start", nullptr, nullptr, error))
              g_variant_unref(r);
          },
          20);
      const std::string file = runtime_ + "/shot.png";
      fs::remove(file);
      if (node && runToEnd(environment({"gst-launch-1.0", "-q", "pipewiresrc",
                                        "path=" + std::to_string(*node), "num-buffers=3", "!", "videoconvert",
                                        "!", "pngenc", "snapshot=true", "!", "filesink", "location=" + file}),
                           env_.path("gst.log"), 30) == 0)
        image = QImage(QString::fromStdString(file));
    }
    if (GVariant* stopped =
            bus_client_->call(kScreenCast, session, kSession, "Stop", nullptr, nullptr, error))
      g_variant_unref(stopped);
    return image;
  }
  bool press(const std::string& chord) override {
    const std::vector<const Key*> keys = chordKeys(chord);
    std::string error;
    auto send = [&](const Key* key, bool down) {
      if (GVariant* r = bus_client_->call(kRemoteDesktop, input_, "org.gnome.Mutter.RemoteDesktop.Session",
                                          "NotifyKeyboardKeysym", g_variant_new("(ub)", key->keysym, down),
                                          nullptr, error))
        g_variant_unref(r);
    };
    for (const Key* key : keys) send(key, true);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) send(*key, false);
    return error.empty() && !keys.empty();
  }

 private:
  static constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
  static constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
  ChildProcess pipewire_;
  ChildProcess sessionManager_;
  std::unique_ptr<BusClient> bus_client_;
  std::string input_;
};

// The compositors, each a row: its keys that would take a cover away, a key that shows the bare
// desktop over the other application's window and the key that brings that back (the test's
// proof that its keys reach the compositor), and what the program says there at its start.
struct Case {
  const char* name;
  std::function<std::unique_ptr<Compositor>(testing::TempEnv&)> start;
  std::vector<const char*> escapes;
  const char* away;
  const char* back;
  const char* said;
  // The program, staying on Wayland there, says each time it puts a cover up again.
  bool saysPutUpAgain;
  // What the compositor's log says when it refuses the program's take-back of the activation;
  // nullptr where it says nothing of it.
  const char* refusal = nullptr;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"sway",
     [](testing::TempEnv& env) { return std::make_unique<Sway>(env.path("sway.log")); },
     // An empty workspace, the scratchpad, full screen off.
     {"Super+3", "Super+Shift+minus", "Super+f"},
     "Super+3",
     "Super+1",
     "native Wayland applications are never seen",
     true},
    {"mutter",
     [](testing::TempEnv& env) { return std::make_unique<Mutter>(env); },
     // The next application, the next workspace, minimized, moved to the other monitor and to
     // the next workspace, closed.
     {"Alt+Tab", "Super+Page_Down", "Super+h", "Super+Shift+Right", "Super+Shift+Page_Down", "Alt+F4"},
     "Super+Page_Down",
     "Super+Page_Up",
     "windows on X11 (Xwayland), where mutter keeps",
     false,
     "_NET_ACTIVE_WINDOW message with a timestamp of 0"},
    {"kwin",
     [](testing::TempEnv& env) { return std::make_unique<KWin>(env); },
     // The next window, the desktop shown, minimized, moved to the next screen, closed.
     {"Alt+Tab", "Super+d", "Super+Page_Down", "Super+Shift+Right", "Alt+F4"},
     "Super+d",
     "Super+d",
     "windows on X11 (Xwayland), where kwin_wayland keeps",
     false},
};

// Whether `image` shows the program everywhere: not one point of a grid over it is the bare
// background or another application's window.
bool covered(const QImage& image) {
  if (image.isNull() || image.width() < kWidth || image.height() < kHeight) return false;
  for (int y = 5; y < image.height(); y += 40)
    for (int x = 5; x < image.width(); x += 40)
      if (QColor(image.pixel(x, y)) == kBare || QColor(image.pixel(x, y)) == kOther) return false;
  return true;
}

// Whether a point of a grid over `image` is `colour`.
bool shows(const QImage& image, const QColor& colour) {
  for (int y = 5; y < image.height(); y += 40)
    for (int x = 5; x < image.width(); x += 40)
      if (QColor(image.pixel(x, y)) == colour) return true;
  return false;
}

class WaylandCoversTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    chmod(env.path("run").c_str(), 0700);
    compositor = GetParam().start(env);
    ASSERT_TRUE(compositor->up()) << compositor->failure();
    compositor->lendXAuthority(env);
    x.emplace(compositor->display());
    ASSERT_TRUE(x->connected()) << "cannot connect to the compositor's Xwayland on " << compositor->display();
    if (compositor->managesX11()) {
      for (int output = 0; output < kOutputs; ++output) showBackground(output);
      for (int output = 0; output < kOutputs; ++output)
        ASSERT_TRUE(testing::eventually([&] { return shows(compositor->shot(output), kBare); }, 20))
            << "the desktop's background did not show on output " << output + 1;
    }
  }

  // A window of the desktop's own type over the output, of the bare colour: what a desktop shell
  // shows where no window is.
  void showBackground(int output) {
    xcb_connection_t* c = x->connection();
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t colour = 0xff00ff;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x->root(), int16_t(output * kWidth), 0, kWidth,
                      kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      &colour);
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE"), desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1, &desktop);
    // WM_NORMAL_HINTS: the user's position and size.
    uint32_t hints[18] = {1 | 2, uint32_t(output * kWidth), 0, kWidth, kHeight};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    xcb_map_window(c, window);
    x->sync();
  }
  xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = x->connection();
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
  }
  // The process of the X window that has the keyboard, from its own or its nearest ancestor's
  // _NET_WM_PID.
  std::optional<pid_t> xKeyboardOwner() {
    xcb_connection_t* c = x->connection();
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    for (xcb_window_t w = x->inputFocus(); w != XCB_WINDOW_NONE && w != x->root() && w > 1;) {
      xcb_get_property_reply_t* p =
          xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      std::optional<pid_t> pid;
      if (p && p->format == 32 && xcb_get_property_value_length(p) == 4)
        pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(p)));
      free(p);
      if (pid) return pid;
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
      w = tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
      free(tree);
    }
    return std::nullopt;
  }
  // Whether a viewable window under `parent` has `instance` as its WM_CLASS instance (the
  // window manager's frame may hold it).
  bool viewable(xcb_window_t parent, const std::string& instance) {
    xcb_connection_t* c = x->connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree) return false;
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      xcb_get_property_reply_t* p = xcb_get_property_reply(
          c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
      const bool named = p && p->format == 8 &&
                         std::string(static_cast<const char*>(xcb_get_property_value(p)),
                                     size_t(xcb_get_property_value_length(p)))
                                 .rfind(instance + '\0', 0) == 0;
      free(p);
      found = named ? x->isMapped(children[i]) : viewable(children[i], instance);
    }
    free(tree);
    return found;
  }
  std::optional<pid_t> keyboardOwner() {
    return compositor->tellsKeyboardOwner() ? compositor->keyboardOwner() : xKeyboardOwner();
  }

  // Every output shows a cover and the keyboard is the program's, within `seconds`; says what
  // is not.
  ::testing::AssertionResult coveredWithTheKeys(double seconds) {
    std::string wrong;
    const bool all = testing::eventually([&] { return (wrong = whatIsWrong()).empty(); }, seconds);
    if (all) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << "\n" << (program ? program->errors() : "");
  }
  // ... and goes on so for `seconds`.
  ::testing::AssertionResult staysCoveredWithTheKeys(double seconds) {
    QElapsedTimer since;
    since.start();
    do {
      const std::string wrong = whatIsWrong();
      if (!wrong.empty())
        return ::testing::AssertionFailure() << wrong << " after " << since.elapsed() << " ms\n"
                                             << program->errors();
    } while (since.elapsed() < seconds * 1000);
    return ::testing::AssertionSuccess();
  }
  std::string whatIsWrong() {
    std::string wrong;
    for (int output = 0; output < kOutputs; ++output)
      if (!covered(compositor->shot(output))) wrong += " output " + std::to_string(output + 1) + " bare;";
    const std::optional<pid_t> owner = keyboardOwner();
    if (owner != program->pid())
      wrong += " the keyboard is not the program's (" +
               (owner ? "process " + std::to_string(*owner) : std::string("no window with a process id")) +
               ")";
    return wrong;
  }
  // How often the program said it put its covers up again.
  size_t putUpAgain() const {
    const std::string said = program->errors();
    size_t n = 0;
    for (size_t at = said.find("put up again"); at != std::string::npos;
         at = said.find("put up again", at + 1))
      ++n;
    return n;
  }
  // Whether, within the wait's bound, no putting-up has come for two seconds and every output
  // shows a cover with the keys.
  ::testing::AssertionResult settled() {
    size_t seen = putUpAgain();
    QElapsedTimer quiet;
    quiet.start();
    std::string wrong;
    const bool done = testing::eventually(
        [&] {
          if (putUpAgain() != seen) {
            seen = putUpAgain();
            quiet.restart();
          }
          return quiet.elapsed() >= 2000 && (wrong = whatIsWrong()).empty() && putUpAgain() == seen;
        },
        kBackWithin + 2);
    if (done) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not settled:" << wrong << "\n" << program->errors();
  }
  // Another application's window over an output, through Xwayland.
  ChildProcess anotherWindow(const std::string& name, int output) {
    std::vector<std::string> argv = {"env", "DISPLAY=" + compositor->display()};
    if (!compositor->xAuthority().empty()) argv.push_back("XAUTHORITY=" + compositor->xAuthority());
    argv.insert(argv.end(), {"xmessage", "-name", name, "-bg", "#00ffff", "-fg", "#00ffff", "-geometry",
                             std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" +
                                 std::to_string(output * kWidth) + "+0",
                             "another application"});
    return ChildProcess(argv, env.path(name + ".log"));
  }

  testing::TempEnv env;
  std::unique_ptr<Compositor> compositor;
  std::optional<testing::XConnection> x;
  std::optional<Program> program;
};

TEST_P(WaylandCoversTest, EveryOutputStaysCoveredOverOtherWindowsAndTheCompositorsKeys) {
  const Case& row = GetParam();
  ChildProcess before = anotherWindow("before", 0);
  ASSERT_TRUE(before.started()) << "cannot start xmessage (package x11-utils)";
  ASSERT_TRUE(testing::eventually([&] { return shows(compositor->shot(0), kOther); }, 20))
      << "the other application's window did not show: " << testing::readFile(env.path("before.log"));
  // The keys reach the compositor: one takes the other application's window off the output, one
  // brings it back.
  ASSERT_TRUE(compositor->press(row.away));
  ASSERT_TRUE(testing::eventually([&] { return !shows(compositor->shot(0), kOther); }, kBackWithin))
      << row.away << " did not take the other window away";
  ASSERT_TRUE(compositor->press(row.back));
  ASSERT_TRUE(testing::eventually([&] { return shows(compositor->shot(0), kOther); }, kBackWithin))
      << row.back << " did not bring the other window back";

  // The first run's welcome covers the screens at the start, as the compositor's session gives
  // the program its Wayland socket, its Xwayland and its bus.
  std::vector<std::string> session = {"WAYLAND_DISPLAY=" + compositor->socket(),
                                      "DISPLAY=" + compositor->display()};
  if (!compositor->xAuthority().empty()) session.push_back("XAUTHORITY=" + compositor->xAuthority());
  for (const std::string& variable : compositor->session()) session.push_back(variable);
  program.emplace(testing::programEnvironment(env, "UTC", session), env.path("quorvel"));
  ASSERT_TRUE(program->started()) << QUORVEL_BINARY;
  ASSERT_TRUE(coveredWithTheKeys(30)) << "at the start";
  EXPECT_NE(program->errors().find(row.said), std::string::npos) << program->errors();

  ChildProcess after = anotherWindow("after", 1);
  ASSERT_TRUE(after.started());
  ASSERT_TRUE(testing::eventually([&] { return viewable(x->root(), "after") || !after.running(); }, 20) &&
              after.running())
      << "the other application's second window was not mapped: " << testing::readFile(env.path("after.log"));
  EXPECT_TRUE(coveredWithTheKeys(kBackWithin)) << "after another window opened";
  EXPECT_TRUE(staysCoveredWithTheKeys(kStaysFor)) << "after another window opened";

  for (const char* escape : row.escapes) {
    SCOPED_TRACE(escape);
    // On Wayland a key typed while the covers are still being mapped anew takes nothing away
    // (they land on the workspace it brings): the key waits until the last putting-up is over.
    if (row.saysPutUpAgain) {
      ASSERT_TRUE(settled());
    }
    ASSERT_TRUE(compositor->press(escape)) << testing::readFile(env.path(std::string(row.name) + ".log"));
    EXPECT_TRUE(coveredWithTheKeys(kBackWithin));
    EXPECT_TRUE(staysCoveredWithTheKeys(kStaysFor));
  }
  if (row.refusal) {
    const std::string log = testing::readFile(env.path(std::string(row.name) + ".log"));
    EXPECT_EQ(log.find(row.refusal), std::string::npos) << log;
  }
  EXPECT_FALSE(program->wait(0)) << program->errors();
}

// sway does not iconify an X11 window that asks for it (ICCCM's WM_CHANGE_STATE, as its own
// minimize button does): the window stays on screen, and the program's look at the X display does
// not report it hidden.
TEST(SwayIconifyTest, AnX11WindowThatAskedToBeIconifiedIsHiddenOnlyWhenItLeavesTheScreen) {
  testing::TempEnv env;
  Sway sway(env.path("sway.log"));
  ASSERT_TRUE(sway.up()) << sway.failure();
  env.unset("XAUTHORITY");
  ChildProcess window(
      {"env", "DISPLAY=" + sway.display(), "xmessage", "-name", "asking", "-bg", "#00ffff", "-fg", "#00ffff",
       "-geometry", std::to_string(kWidth) + "x" + std::to_string(kHeight), "another application"},
      env.path("xmessage.log"));
  ASSERT_TRUE(testing::eventually([&] { return shows(sway.shot(0), kOther); }, 20))
      << "the window did not show: " << testing::readFile(env.path("xmessage.log"));
  std::unique_ptr<X11Windows> windows = X11Windows::open(sway.display());
  ASSERT_TRUE(windows) << sway.display();
  auto asking = [&]() -> std::optional<X11Client> {
    for (const X11Client& client : windows->clients())
      if (client.instance == "asking") return client;
    return std::nullopt;
  };
  std::optional<X11Client> client;
  ASSERT_TRUE(testing::eventually([&] { return (client = asking()).has_value(); }));
  EXPECT_FALSE(client->hidden);

  ASSERT_TRUE(windows->iconify(client->window));
  // The request has reached sway once its main loop answers after the X server's round trip.
  testing::XConnection(sway.display()).sync();
  ASSERT_TRUE(sway.answers());
  QElapsedTimer since;
  since.start();
  do {
    const bool onScreen = shows(sway.shot(0), kOther);
    client = asking();
    ASSERT_TRUE(client) << "the window went away";
    EXPECT_EQ(client->hidden, !onScreen)
        << (onScreen ? "on screen but reported hidden" : "gone but not hidden");
    if (client->hidden == onScreen) break;
  } while (since.elapsed() < kStaysFor * 1000);
}

// The program's end as a termination signal's: its defaults written, no crash report.
::testing::AssertionResult endedInOrder(Program& program, testing::TempEnv& env) {
  const std::optional<int> status = program.wait(30);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return ::testing::AssertionFailure() << testing::describe(status) << "\n" << program.errors();
  if (program.output().find("applicationWillTerminate") == std::string::npos)
    return ::testing::AssertionFailure() << "it ended without its clean-up: " << program.errors();
  const std::string reports = env.path("data/app.quorvel.Quorvel/CrashReports");
  if (fs::exists(reports) && !fs::is_empty(reports))
    return ::testing::AssertionFailure() << "a crash report: " << program.errors();
  return ::testing::AssertionSuccess();
}

// The person's mouse on sway, there before the program starts as a mouse is: a virtual pointer
// (wlroots' protocol) on sway's seat, clicking at a place of its layout (the outputs side by side).
class SwayMouse {
 public:
  explicit SwayMouse(const std::string& socket) : wire_(socket) {
    const uint32_t manager = wire_.bind("zwlr_virtual_pointer_manager_v1", 1);
    pointer_ = manager ? wire_.make(manager, 0, WaylandWire::words({0})) : 0;  // the default seat
  }
  bool up() const { return pointer_ != 0; }
  // Moved there, the left button pressed and let go; true once sway took it.
  bool click(QPoint at) {
    constexpr uint32_t kLeft = 0x110;  // BTN_LEFT
    const uint32_t t = uint32_t(QDateTime::currentMSecsSinceEpoch());
    return send(1, {t, uint32_t(at.x()), uint32_t(at.y()), uint32_t(kOutputs * kWidth), uint32_t(kHeight)}) &&
           send(2, {t, kLeft, 1}) && send(2, {t + 1, kLeft, 0});
  }

 private:
  // The event, and the frame that ends it.
  bool send(uint16_t opcode, std::initializer_list<uint32_t> arguments) {
    return wire_.request(pointer_, opcode, WaylandWire::words(arguments)) &&
           wire_.request(pointer_, 4, WaylandWire::words({*arguments.begin()}));
  }

  WaylandWire wire_;
  uint32_t pointer_ = 0;
};

// The content of each shown window of process `pid` on sway's layout, from its tree.
std::vector<QRect> windowsOf(Sway& sway, pid_t pid, const std::string& scratch) {
  std::ofstream(scratch, std::ios::trunc).close();
  if (runToEnd({"swaymsg", "-s", sway.ipc(), "-t", "get_tree", "-r"}, scratch) != 0) return {};
  const nlohmann::json tree = nlohmann::json::parse(testing::readFile(scratch), nullptr, false);
  std::vector<QRect> out;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (node.value("pid", 0) == pid && node.value("visible", false)) {
      const nlohmann::json &r = node["rect"], &w = node["window_rect"];
      out.emplace_back(r["x"].get<int>() + w["x"].get<int>(), r["y"].get<int>() + w["y"].get<int>(),
                       w["width"].get<int>(), w["height"].get<int>());
    }
    for (const char* list : {"nodes", "floating_nodes"})
      if (node.contains(list))
        for (const nlohmann::json& child : node[list]) walk(child);
  };
  if (!tree.is_discarded()) walk(tree);
  return out;
}

// The middle of a view the program shows, on sway's layout; none while it does not show. The
// program's list has the view's place in its window, and the window's where the program put it
// (a cover, on its output); any other window does not know its place on Wayland: sway's tree
// tells, for the one window of the program's of that size.
std::optional<QPoint> middleOnSway(Sway& sway, const Program& program, const std::string& frames,
                                   const std::string& path, const std::string& scratch) {
  const std::optional<acceptance::ShownView> view =
      acceptance::shownView(acceptance::readViewFrames(frames), path);
  if (!view) return std::nullopt;
  std::vector<QPoint> places;
  for (const QRect& window : windowsOf(sway, program.pid(), scratch)) {
    if (window == view->content) return view->frame.center();
    if (window.size() == view->content.size()) places.push_back(window.topLeft());
  }
  if (places.size() != 1) return std::nullopt;
  return view->frame.center() - view->content.topLeft() + places.front();
}

// sway's log-out (its exit) ends the compositor under the program, which runs on Wayland there,
// in the middle of a focus block begun as a person begins one on sway, where no tray shows: the
// welcome answered, the focus start window opened by `quorvel --start-focus` and its Start
// clicked.
TEST(WaylandEndTest, TheCompositorEndingEndsTheProgramAsATerminationSignalDoes) {
  testing::TempEnv env;
  chmod(env.path("run").c_str(), 0700);
  env.unset("XAUTHORITY");
  Sway sway(env.path("sway.log"));
  ASSERT_TRUE(sway.up()) << sway.failure();
  SwayMouse mouse(sway.socket());
  ASSERT_TRUE(mouse.up()) << "sway offers no virtual pointer";
  const std::string frames = env.path("frames.txt");
  const std::vector<std::string> environment = testing::programEnvironment(
      env, testing::NoonClock().timeZone(),
      {"WAYLAND_DISPLAY=" + sway.socket(), "DISPLAY=" + sway.display(), "QUORVEL_VIEW_FRAMES=" + frames});
  Program program(environment, env.path("quorvel"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  auto showing = [&](const std::string& path) {
    return acceptance::shownView(acceptance::readViewFrames(frames), path).has_value();
  };
  auto middle = [&](const std::string& path) {
    return middleOnSway(sway, program, frames, path, env.path("tree.json"));
  };
  // Clicks the middle of the view once it shows within `seconds`, and again while what the click
  // does has not come (one that did not take leaves the screen as it was, and a person clicks
  // again); false when none took.
  auto clickUntil = [&](const std::string& path, double seconds, const std::function<bool()>& taken) {
    if (!testing::eventually([&] { return middle(path).has_value(); }, seconds)) return false;
    for (int tries = 0; tries < 3; ++tries) {
      const std::optional<QPoint> at = middle(path);
      if (at && !mouse.click(*at)) return false;
      if (testing::eventually(taken, 10)) return true;
    }
    return false;
  };
  const std::string log = env.path("data/app.quorvel.Quorvel/Debug_Logs.txt");
  // For a failure's reader.
  auto said = [&] {
    return "its log:\n" + testing::readFile(log) + "\nits views:\n" + testing::readFile(frames) +
           "\nits standard error:\n" + program.errors().substr(0, 4000);
  };
  // A screen the program brings by itself may take that long to come on a loaded machine.
  constexpr double kComes = 45;
  // The first run's welcome: a minute's breathing, then the machine unlocked.
  const std::string welcome = "firstViewController/btnStartFirstHabit";
  ASSERT_TRUE(clickUntil(welcome, kComes, [&] { return !showing(welcome); })) << "no welcome: " << said();
  ASSERT_NE(program.errors().find("native Wayland applications are never seen"), std::string::npos)
      << "not on Wayland: " << program.errors();
  ASSERT_TRUE(clickUntil("thirdVc/boxBg/btnMain", 60 + kComes,
                         [&] { return showing("ViewController/lblMessage") || !showing("ViewController"); }))
      << "the breathing did not end: " << said();
  ASSERT_TRUE(testing::eventually([&] { return !showing("ViewController"); }, kComes))
      << "the machine stayed locked: " << said();

  Program asking(environment, env.path("start-focus"), {}, {"--start-focus"});
  const std::optional<int> asked = asking.wait(30);
  ASSERT_TRUE(asked && WIFEXITED(*asked) && WEXITSTATUS(*asked) == 0) << asking.errors();
  // Its twenty minutes as they come.
  const std::string start = "startingFocusModeVc/btnStartFocus";
  ASSERT_TRUE(clickUntil(start, kComes, [&] { return !showing(start); }))
      << "no focus start window, or its Start took no click: " << said();
  const std::string rows = env.path("data/app.quorvel.Quorvel/qvrlStats.csv");
  ASSERT_TRUE(testing::eventually(
      [&] { return testing::readFile(log).find("focus mode Started") != std::string::npos; }, kComes))
      << "the block did not start: " << said();
  ASSERT_EQ(testing::readFile(rows).find("\nfocus block,"), std::string::npos) << "a row before the end";

  ASSERT_TRUE(sway.exit());
  EXPECT_TRUE(endedInOrder(program, env));
  EXPECT_NE(testing::readFile(rows).find("\nfocus block,"), std::string::npos)
      << "no row of the running block: " << testing::readFile(rows);
}

// ... so the program's workspace hides an application's X11 windows there through sway itself:
// they leave the screen.
TEST(SwayIconifyTest, AnApplicationTheProgramHidesLeavesTheScreen) {
  testing::TempEnv env;
  Sway sway(env.path("sway.log"));
  ASSERT_TRUE(sway.up()) << sway.failure();
  env.unset("XAUTHORITY");
  env.set("DISPLAY", sway.display());
  env.set("SWAYSOCK", sway.ipc());
  ChildProcess window({"xmessage", "-name", "hidden", "-bg", "#00ffff", "-fg", "#00ffff", "-geometry",
                       std::to_string(kWidth) + "x" + std::to_string(kHeight), "another application"},
                      env.path("xmessage.log"));
  ASSERT_TRUE(testing::eventually([&] { return shows(sway.shot(0), kOther); }, 20))
      << "the window did not show: " << testing::readFile(env.path("xmessage.log"));
  linuxtest::ExecutorHost host;
  os::NotificationCenter center;
  const os::Bundle bundle{"app.quorvel.Quorvel", "Quorvel"};
  LinuxWorkspace workspace(host.executor(), center, bundle);
  workspace.start();
  ASSERT_TRUE(testing::eventually([&] { return workspace.hide(window.pid()); }, 10))
      << "xmessage was never seen";
  EXPECT_TRUE(testing::eventually([&] { return !shows(sway.shot(0), kOther); }, kBackWithin))
      << "the hidden window stayed on the screen";
  workspace.stop();
}

// weston's headless output has no keyboard, so it never gives the activation: the cover it shows
// has lost nothing, and stays as it is.
class Weston {
 public:
  explicit Weston(testing::TempEnv& env) : runtime_(env.path("weston-run")), log_(env.path("weston.log")) {
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    process_ = ChildProcess({"env", "XDG_RUNTIME_DIR=" + runtime_, "weston", "--backend=headless-backend.so",
                             "--socket=wayland-quorvel", "--width=" + std::to_string(kWidth),
                             "--height=" + std::to_string(kHeight), "--idle-time=0"},
                            log_);
    if (!process_.started() ||
        !testing::eventually([&] { return fs::exists(socket()) || !process_.running(); }, 20) ||
        !process_.running())
      failure_ = "cannot start weston (package weston): " + testing::readFile(log_);
  }
  bool up() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  std::string socket() const { return runtime_ + "/wayland-quorvel"; }

 private:
  std::string runtime_;
  std::string log_;
  std::string failure_;
  ChildProcess process_;
};

TEST(WestonCoverTest, ACoverThatLostNothingIsNotPutUpAgain) {
  testing::TempEnv env;
  chmod(env.path("run").c_str(), 0700);
  Weston weston(env);
  ASSERT_TRUE(weston.up()) << weston.failure();
  const std::string frames = env.path("frames.txt");
  Program program(testing::programEnvironment(
                      env, "UTC", {"WAYLAND_DISPLAY=" + weston.socket(), "QUORVEL_VIEW_FRAMES=" + frames}),
                  env.path("quorvel"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  // The first run's welcome covers the output.
  ASSERT_TRUE(testing::eventually([&] { return !testing::readFile(frames).empty(); }, 30))
      << program.errors();
  // A cover put up again each second, as before, says so four or five times meanwhile.
  testing::eventually([] { return false; }, 5);
  EXPECT_EQ(program.errors().find("lost its place on its output"), std::string::npos) << program.errors();
  EXPECT_FALSE(program.wait(0)) << program.errors();
}

std::string caseName(const ::testing::TestParamInfo<Case>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandCoversTest, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace linuxhost
