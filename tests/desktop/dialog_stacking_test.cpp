// Dialogs in their place under a real window manager: every alert, sheet and file dialog is
// transient for the window it came up over and stands above it, also above a window that stays
// on top (the preferences) and above the blocking window. Qt's X11 platform exists only when Qt
// starts with it, so the checks run in a child process on an X server and openbox of the test's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/alert.h"
#include "tests/desktop/frontend_host.h"
#include "tests/linux/x_server.h"

extern char** environ;

namespace desktoptest {
namespace {

constexpr const char* kStackingDisplay = "QUORVEL_TEST_STACKING_DISPLAY";
constexpr const char* kStackingDone = "QUORVEL_TEST_STACKING_DONE";

// What the X server says of its windows, on a connection of its own.
class XLook {
 public:
  explicit XLook(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~XLook() { xcb_disconnect(c_); }
  XLook(const XLook&) = delete;
  XLook& operator=(const XLook&) = delete;

  bool connected() const { return !xcb_connection_has_error(c_); }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
  }
  std::vector<uint32_t> windows(xcb_window_t w, xcb_atom_t property) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    std::vector<uint32_t> out;
    if (r && r->format == 32) {
      auto* v = static_cast<uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
  }
  // The managed windows bottom to top, as the window manager stacks them.
  std::vector<uint32_t> stacking() { return windows(root(), atom("_NET_CLIENT_LIST_STACKING")); }
  std::optional<uint32_t> transientFor(xcb_window_t w) {
    std::vector<uint32_t> v = windows(w, XCB_ATOM_WM_TRANSIENT_FOR);
    return v.empty() ? std::nullopt : std::optional<uint32_t>(v.front());
  }
  bool windowManagerUp() { return !windows(root(), atom("_NET_SUPPORTING_WM_CHECK")).empty(); }

 private:
  xcb_connection_t* c_;
};

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, const std::string& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &files, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DialogStacking, EveryDialogIsTransientForItsWindowAndAboveItUnderAWindowManager) {
  linuxhost::testing::XServer x;
  ASSERT_TRUE(x.up()) << x.failure();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string wmLog = dir.filePath("openbox.log").toStdString();
  // Its own home: no configuration of the machine's user reaches it.
  const pid_t wm = spawn({"openbox", "--sm-disable"},
                         {"DISPLAY=" + x.display(), "HOME=" + dir.path().toStdString(),
                          "XDG_CONFIG_HOME=" + dir.filePath("config").toStdString()},
                         wmLog);
  ASSERT_GT(wm, 0) << "cannot start openbox (package openbox)";
  XLook look(x.display());
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    up = look.windowManagerUp();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (up) {
    const std::string done = dir.filePath("done").toStdString();
    const std::string log = dir.filePath("child.log").toStdString();
    pid_t child =
        spawn({"/proc/self/exe", "--gtest_filter=DialogStackingChild.*"},
              {"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
               std::string(kStackingDisplay) + "=" + x.display(), std::string(kStackingDone) + "=" + done},
              log);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    bool passed =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(QString::fromStdString(done));
    EXPECT_TRUE(passed) << "the child failed, or ran no test:\n" << fileText(log);
  }
  kill(wm, SIGTERM);
  waitpid(wm, nullptr, 0);
  ASSERT_TRUE(up) << "openbox did not come up on " << x.display() << ":\n" << fileText(wmLog);
}

// Polls from Qt's queue while a dialog's nested loop runs, until `check` says it is done.
void whilePolling(std::function<bool()> check) {
  auto* timer = new QTimer(qApp);
  auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  QObject::connect(timer, &QTimer::timeout, [timer, check, started] {
    const bool late = std::chrono::steady_clock::now() - *started > std::chrono::seconds(5);
    if (check() || late) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(50);
}

TEST(DialogStackingChild, DialogsStandAboveTheWindowsTheyBelongTo) {
  const char* display = std::getenv(kStackingDisplay);
  if (!display) GTEST_SKIP() << "run by DialogStacking in a process of its own";
  static int argc = 1;
  static std::string name = "test_desktop";
  static char* argv[] = {name.data(), nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  XLook look(display);
  ASSERT_TRUE(look.connected());
  {
    FrontEndSession session;
    // Where the dialog stands once the window manager has it: what it is transient for, and
    // whether it is above `owner`.
    struct Seen {
      std::optional<uint32_t> transientFor;
      bool above = false;
      bool managed = false;
    };
    auto see = [&](QWidget* dialog, QWidget* owner) {
      Seen s;
      const uint32_t d = static_cast<uint32_t>(dialog->winId()), o = static_cast<uint32_t>(owner->winId());
      std::vector<uint32_t> order = look.stacking();
      auto di = std::find(order.begin(), order.end(), d), oi = std::find(order.begin(), order.end(), o);
      s.managed = di != order.end() && oi != order.end();
      s.above = s.managed && di > oi;
      s.transientFor = look.transientFor(d);
      return s;
    };
    auto shown = [&](ui::Window& w) {
      session.refresh();
      QWidget* widget = session.renderer().widgetFor(w);
      for (int i = 0; i < 100 && widget; ++i) {
        QCoreApplication::processEvents();
        std::vector<uint32_t> order = look.stacking();
        if (std::find(order.begin(), order.end(), static_cast<uint32_t>(widget->winId())) != order.end())
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return widget;
    };

    // The preferences: a titled window that stays above other windows, the key one.
    auto preferences = std::make_shared<ui::Window>(ui::Rect(100, 100, 640, 420), ui::StyleMask::standard);
    preferences->setContentView(ui::View::make(ui::Rect(0, 0, 640, 420)));
    preferences->setLevelKey(ui::WindowLevelKey::popUpMenu);
    preferences->makeKeyAndOrderFront();
    QWidget* prefs = shown(*preferences);
    ASSERT_NE(prefs, nullptr);

    // The application picker's file dialog, begun as the preferences' sheet.
    Seen panelSeen;
    whilePolling([&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return false;
      panelSeen = see(dialog, prefs);
      if (!panelSeen.managed || !panelSeen.above) return false;
      dialog->reject();
      return true;
    });
    auto panel = ui::OpenPanel::make();
    bool panelAnswered = false;
    panel->beginSheetModal(*preferences, [&](int) {
      panelAnswered = true;
      session.stop();
    });
    session.runUntilStopped();
    EXPECT_TRUE(panelAnswered);
    EXPECT_TRUE(panelSeen.managed) << "the file dialog never showed";
    EXPECT_EQ(panelSeen.transientFor, static_cast<uint32_t>(prefs->winId()));
    EXPECT_TRUE(panelSeen.above) << "the file dialog stands behind the preferences";

    // A modal alert over the preferences, and one over the blocking window.
    auto blocking = std::make_shared<ui::Window>(ui::Rect(0, 0, 1280, 800), ui::StyleMask::borderless);
    blocking->setContentView(ui::View::make(ui::Rect(0, 0, 1280, 800)));
    blocking->setLevelKey(ui::WindowLevelKey::numberOfKeys);
    for (bool overBlocking : {false, true}) {
      SCOPED_TRACE(overBlocking ? "over the blocking window" : "over the preferences");
      QWidget* owner = prefs;
      if (overBlocking) {
        blocking->orderFront();
        owner = shown(*blocking);
        ASSERT_NE(owner, nullptr);
      }
      auto alert = std::make_shared<ui::Alert>();
      alert->messageText = "Another focus block is already running.";
      alert->addButton("OK");
      Seen alertSeen;
      whilePolling([&] {
        QWidget* dialog = session.renderer().widgetFor(alert->window());
        if (!dialog || !dialog->isVisible()) return false;
        alertSeen = see(dialog, owner);
        if (!alertSeen.managed || !alertSeen.above) return false;
        alert->buttons()[0]->performClick();
        return true;
      });
      auto guard = session.guardNestedLoop();
      EXPECT_EQ(alert->runModal(), ui::ModalResponse::firstButtonReturn);
      guard->invalidate();
      EXPECT_TRUE(alertSeen.managed) << "the alert never showed";
      EXPECT_EQ(alertSeen.transientFor, static_cast<uint32_t>(owner->winId()));
      EXPECT_TRUE(alertSeen.above) << "the alert stands behind its window";
    }
    blocking->orderOut();
    session.refresh();

    // A sheet on the preferences.
    auto sheet = std::make_shared<ui::Alert>();
    sheet->messageText = "Are you sure you want to remove this focus type?";
    sheet->addButton("Yes");
    sheet->addButton("No");
    Seen sheetSeen;
    bool sheetAnswered = false;
    whilePolling([&] {
      QWidget* dialog = session.renderer().widgetFor(sheet->window());
      if (!dialog || !dialog->isVisible()) return false;
      sheetSeen = see(dialog, prefs);
      if (!sheetSeen.managed || !sheetSeen.above) return false;
      sheet->buttons()[1]->performClick();
      return true;
    });
    sheet->beginSheetModal(*preferences, [&](int) {
      sheetAnswered = true;
      session.stop();
    });
    session.runUntilStopped();
    EXPECT_TRUE(sheetAnswered);
    EXPECT_EQ(sheetSeen.transientFor, static_cast<uint32_t>(prefs->winId()));
    EXPECT_TRUE(sheetSeen.above) << "the sheet stands behind the preferences";
    preferences->orderOut();
    session.refresh();
  }
  if (!::testing::Test::HasFailure()) std::ofstream(std::getenv(kStackingDone)) << "ok\n";
}

}  // namespace
}  // namespace desktoptest
