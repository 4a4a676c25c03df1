#pragma once
// The real program on a desktop of the test's own, used as a person uses it: an X server of the
// display's size, openbox, a tray host (trayer) and a session bus, a fresh home; the person's
// keys and clicks at screen coordinates through XTest; what the screen shows read back from the
// X server's pixels.
//
// Where a view stands on the screen the program says only when QUORVEL_VIEW_FRAMES names a file
// (platform/desktop/view_frames.h): the session reads that list to know where to look and where
// to click, and judges the pixels there.
//
// Every wait is for a condition, with a generous bound, so a loaded machine passes: nothing
// sleeps a fixed time but what the program itself times (a list's reflection, a break's interval).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/date.h"
#include "platform/os/defaults.h"
#include "platform/os/value.h"
#include "tests/acceptance/view_frames_file.h"
#include "tests/desktop/window_manager.h"
#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/private_bus.h"
#include "tests/linux/returning_user.h"
#include "tests/linux/running_program.h"
#include "tests/linux/x_server.h"

namespace acceptance {

namespace lt = linuxhost::testing;

// A display as people have them: its size in device pixels and the desktop's scale (Qt's device
// pixel ratio).
struct Display {
  int width = 1920;
  int height = 1080;
  int scale = 1;
  // The X screens (each of the size above), and the monitors side by side on the first.
  int xScreens = 1;
  int monitors = 1;
  std::string name() const {
    return std::to_string(width) + "x" + std::to_string(height) +
           (scale > 1 ? "_at" + std::to_string(scale) : "");
  }
};

inline void PrintTo(const Display& display, std::ostream* out) { *out << display.name(); }

// The house text colour: the colour a title's and a count-down's glyphs are drawn in.
inline const QColor kTextColour(0x1f, 0x23, 0x28);

// How long a screen the program shows on its own may take to come, on a loaded machine.
constexpr double kPatience = 45;

// The program's defaults file in `env`'s home.
inline std::string defaultsFileIn(const lt::TempEnv& env) {
  return env.path("config/quorvel/app.quorvel.Quorvel.plist");
}
// A person who has used the program before (the welcome is behind them) and chose no offers on
// top of their screens, with `settings` as their settings document; the morning routine last
// shown `shownAgo` seconds ago; `more` stored beside.
inline void storeReturningUser(const lt::TempEnv& env, const std::string& settings, time_t shownAgo,
                               std::map<std::string, os::Value> more = {}) {
  lt::storeReturningUser(env.path("config"), settings, shownAgo, std::move(more));
}
// A settings document on `clock`: the day began `began` seconds ago and shuts off `shutsOffIn`
// seconds from now; the lists as JSON arrays; a break every `breakMinutes`.
inline std::string daySettings(const lt::NoonClock& clock, time_t began, time_t shutsOffIn,
                               const std::string& morningHabits, const std::string& breakActivities = "[]",
                               int breakMinutes = 600) {
  return R"({"morningHabits": )" + morningHabits + R"(, "eveningHabits": [], "breakActivities": )" +
         breakActivities + R"(, "breakAfterMinutes": )" + std::to_string(breakMinutes) +
         R"(, "startTime": ")" + clock.clockIn(-began) + R"(", "shutOffTime": ")" +
         clock.clockIn(shutsOffIn) + R"("})";
}

class DesktopSession {
 public:
  explicit DesktopSession(Display display)
      : display_(display), x_(display.width, display.height, display.xScreens) {
    chmod(env_.path("run").c_str(), 0700);
    if (!x_.up()) {
      failure_ = x_.failure();
      return;
    }
    if (display.monitors > 1 && !setMonitors(display.monitors)) {
      failure_ = "xrandr did not define the monitors (package x11-xserver-utils): " +
                 lt::readFile(env_.path("xrandr.log"));
      return;
    }
    // The window manager and the tray host with homes of their own: nothing of the machine's
    // user reaches them.
    windowManager_ = std::make_unique<lt::ChildProcess>(
        std::vector<std::string>{"env", "DISPLAY=" + x_.display(), "HOME=" + env_.path("wm"),
                                 "XDG_CONFIG_HOME=" + env_.path("wm/config"), "openbox", "--sm-disable"},
        env_.path("openbox.log"));
    desktoptest::XLook look(x_.display());
    if (!windowManager_->started() || !lt::eventually([&] { return look.windowManagerUp(); }, 20)) {
      failure_ = "openbox did not come up (package openbox): " + lt::readFile(env_.path("openbox.log"));
      return;
    }
    trayHost_ = std::make_unique<lt::ChildProcess>(
        std::vector<std::string>{"env", "DISPLAY=" + x_.display(), "HOME=" + env_.path("wm"), "trayer",
                                 "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                 "24", "--SetDockType", "true", "--transparent", "false"},
        env_.path("trayer.log"));
    if (!trayHost_->started() || !lt::eventually([&] { return traySelectionOwned(); }, 20)) {
      failure_ = "the tray host did not come up (package trayer): " + lt::readFile(env_.path("trayer.log"));
      return;
    }
    bus_ = std::make_unique<lt::PrivateBus>(env_, "session");
    if (!bus_->up()) failure_ = bus_->failure();
  }
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Empty when the desktop is up; else why not.
  const std::string& failure() const { return failure_; }
  const Display& display() const { return display_; }
  lt::TempEnv& env() { return env_; }
  lt::XServer& x() { return x_; }
  lt::PrivateBus& bus() { return *bus_; }
  const lt::NoonClock& clock() const { return clock_; }

  // The first X screen split into `count` monitors side by side (RandR's monitors, as a
  // docking station's outputs are), the first on the output there is; false when xrandr failed.
  bool setMonitors(int count) {
    const int width = display_.width / count;
    for (int i = 0; i < count; ++i) {
      const std::string geometry = std::to_string(width) + "/" + std::to_string(width * 254 / 960) + "x" +
                                   std::to_string(display_.height) + "/" +
                                   std::to_string(display_.height * 254 / 960) + "+" +
                                   std::to_string(i * width) + "+0";
      if (!xrandr({"--setmonitor", "M" + std::to_string(i + 1), geometry, i == 0 ? "screen" : "none"}))
        return false;
    }
    return true;
  }
  // xrandr with `args` on this desktop; false when it failed.
  bool xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"env", "DISPLAY=" + x_.display(), "xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return lt::runToEnd(argv, env_.path("xrandr.log")) == 0;
  }

  // --- what the person set up before ---------------------------------------------------------

  std::string defaultsFile() const { return defaultsFileIn(env_); }
  void storeReturningUser(const std::string& settings, time_t shownAgo,
                          std::map<std::string, os::Value> more = {}) {
    acceptance::storeReturningUser(env_, settings, shownAgo, std::move(more));
  }
  std::string daySettings(time_t began, time_t shutsOffIn, const std::string& morningHabits,
                          const std::string& breakActivities = "[]", int breakMinutes = 600) const {
    return acceptance::daySettings(clock_, began, shutsOffIn, morningHabits, breakActivities, breakMinutes);
  }

  // --- the program ---------------------------------------------------------------------------

  // Starts the built program on this desktop, `extra` in its environment.
  void launch(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(),
                 {"DISPLAY=" + x_.display(), "QT_QPA_PLATFORM=xcb",
                  "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "QUORVEL_VIEW_FRAMES=" + framesFile()});
    if (display_.scale > 1) extra.push_back("QT_SCALE_FACTOR=" + std::to_string(display_.scale));
    program_ = std::make_unique<lt::Program>(lt::programEnvironment(env_, clock_.timeZone(), extra),
                                             env_.path("quorvel"));
    ASSERT_TRUE(program_->started()) << QUORVEL_BINARY;
  }
  lt::Program& program() { return *program_; }
  // What the program said, for a failure's message.
  std::string said() const {
    return program_ ? "its standard error:\n" + program_->errors().substr(0, 4000)
                    : std::string("not started");
  }

  // --- where the views stand -----------------------------------------------------------------

  std::string framesFile() const { return env_.path("view-frames.txt"); }
  // The shown views as the program last wrote them.
  ViewFrames frames() const { return readViewFrames(framesFile()); }
  // The front-most shown view whose path ends with `path` (view_frames_file.h), its place.
  std::optional<QRect> frameOf(const std::string& path) const {
    const std::optional<ShownView> shown = shownView(frames(), path);
    return shown ? std::optional<QRect>(shown->frame) : std::nullopt;
  }
  // Waits for the view to show; its place.
  std::optional<QRect> waitForView(const std::string& path, double seconds = kPatience) {
    std::optional<QRect> r;
    lt::eventually([&] { return (r = frameOf(path)).has_value(); }, seconds);
    return r;
  }

  // --- the person's hands --------------------------------------------------------------------

  void click(QPoint at) { x_.click(at.x(), at.y()); }
  // Whether a window of the program is the one the X server has at `at` (the program may have
  // drawn a view before the server maps its window there).
  bool programWindowAt(QPoint at) { return programClientAt(at) != XCB_WINDOW_NONE; }
  // The program's top-level window (the window manager's frame's client) that the X server has
  // at `at`; none when another's or none is there.
  xcb_window_t programClientAt(QPoint at) {
    xcb_connection_t* c = x_.connection();
    for (xcb_window_t w = x_.root(); w != XCB_WINDOW_NONE;) {
      xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
          c, xcb_translate_coordinates(c, x_.root(), w, int16_t(at.x()), int16_t(at.y())), nullptr);
      const xcb_window_t child = r ? r->child : xcb_window_t{XCB_WINDOW_NONE};
      free(r);
      if (child != XCB_WINDOW_NONE && classOf(child) == "quorvel") return child;
      w = child;
    }
    return XCB_WINDOW_NONE;
  }
  // Clicks the middle of the view once it shows there; false when it did not.
  bool clickView(const std::string& path, double seconds = kPatience) {
    std::optional<QRect> r;
    const bool shown = lt::eventually(
        [&] { return (r = frameOf(path)).has_value() && programWindowAt(r->center()); }, seconds);
    if (shown) click(r->center());
    return shown;
  }
  // Opens the status menu from the icon and clicks its `row`, as a person does: again when no
  // menu came, since the icon does nothing until the program's texts are in. "" once clicked, else
  // what failed.
  std::string clickMenuRow(const std::string& row) {
    for (int tries = 0; tries < 4; ++tries) {
      if (!clickView("(tray)")) return "the icon is not in the tray";
      if (clickView(row, 10)) return "";
    }
    return "the status menu did not open";
  }
  void type(xcb_keysym_t key, std::initializer_list<xcb_keysym_t> held = {}) { x_.type(key, held); }
  // A block of `minutes` (a digit's key) begun from the status menu as a person begins one; "" once
  // Start was clicked, else what failed.
  std::string startFocusBlock(xcb_keysym_t minutes) {
    if (std::string problem = clickMenuRow("btnFocusRow0"); !problem.empty()) return problem;
    if (!clickView("startingFocusModeVc/textFieldMinutesValue")) return "no focus start window";
    type(XK_a, {XK_Control_L});
    type(minutes);
    // A click that did not take leaves the window up, and a person clicks again.
    for (int tries = 0; tries < 3; ++tries) {
      if (!clickView("startingFocusModeVc/btnStartFocus")) return tries ? "" : "no start button";
      if (lt::eventually([&] { return !frameOf("startingFocusModeVc/btnStartFocus"); }, 5)) return "";
    }
    return "the start button did not take a click";
  }

  // --- what the screen shows -----------------------------------------------------------------

  // The screen's pixels in `r` as the X server holds them.
  QImage grab(QRect r) {
    r &= QRect(0, 0, display_.width, display_.height);
    QImage image(r.size(), QImage::Format_RGB32);
    if (r.isEmpty()) return image;
    xcb_connection_t* c = x_.connection();
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x_.root(), int16_t(r.x()),
                                          int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()), ~0u),
                            nullptr);
    if (!reply) return QImage();
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    // Depth 24 in 32-bit pixels, scan lines unpadded beyond that: the bytes of QImage's RGB32.
    if (length >= r.width() * r.height() * 4)
      for (int y = 0; y < r.height(); ++y)
        memcpy(image.scanLine(y), data + size_t(y) * r.width() * 4, size_t(r.width()) * 4);
    free(reply);
    return image;
  }
  // Pixels of `r` on the screen within a small distance of `colour`: a text's glyphs.
  int pixelsOfColour(QRect r, const QColor& colour, int tolerance = 40) {
    const QImage image = grab(r);
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x)
        n += std::abs(qRed(line[x]) - colour.red()) + std::abs(qGreen(line[x]) - colour.green()) +
                 std::abs(qBlue(line[x]) - colour.blue()) <=
             tolerance;
    }
    return n;
  }
  // Waits until the view shows with at least `atLeast` pixels of `colour` in its frame; false
  // when it did not within `seconds`.
  bool waitForInk(const std::string& path, int atLeast, const QColor& colour = kTextColour,
                  double seconds = kPatience) {
    return lt::eventually(
        [&] {
          std::optional<QRect> r = frameOf(path);
          return r && pixelsOfColour(*r, colour) >= atLeast;
        },
        seconds);
  }

  // The tray host's icon as the screen shows it: where the program says its icon is.
  std::optional<QRect> trayIcon() { return frameOf("(tray)"); }

  // Keeps the whole screen and the view list beside the build, for a failure's reader:
  // "acceptance-failures/<name>.png" and ".txt"; the file names, for the message.
  std::string keepScreen(const std::string& name) {
    QDir().mkpath(QStringLiteral("acceptance-failures"));
    const std::string base = "acceptance-failures/" + name;
    grab(QRect(0, 0, display_.width, display_.height)).save(QString::fromStdString(base + ".png"));
    std::ofstream(base + ".txt") << lt::readFile(framesFile()) << "\n" << said();
    return std::filesystem::absolute(base + ".png").string();
  }

  // The class of a window's WM_CLASS ("" when it has none).
  std::string classOf(xcb_window_t window) {
    xcb_connection_t* c = x_.connection();
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    std::string value;
    if (p && p->format == 8)
      value.assign(static_cast<const char*>(xcb_get_property_value(p)),
                   size_t(xcb_get_property_value_length(p)));
    free(p);
    const size_t zero = value.find('\0');
    return zero == std::string::npos ? std::string()
                                     : value.substr(zero + 1, value.find('\0', zero + 1) - zero - 1);
  }

 private:
  // Whether a tray host holds the screen's system-tray selection.
  bool traySelectionOwned() {
    xcb_connection_t* c = x_.connection();
    const char* name = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    free(atom);
    return owned;
  }

  Display display_;
  lt::TempEnv env_;
  lt::NoonClock clock_;
  lt::XServer x_;
  std::unique_ptr<lt::ChildProcess> windowManager_;
  std::unique_ptr<lt::ChildProcess> trayHost_;
  std::unique_ptr<lt::PrivateBus> bus_;
  std::unique_ptr<lt::Program> program_;
  std::string failure_;
};

}  // namespace acceptance
