/*
 * Tests how the desktop renderer turns model windows into Qt windows: geometry, window type and
 * flags, stacking, focus and full screen. The fixture tests change ui::Window objects, call the
 * renderer, then look up the resulting widget with widgetFor and read its Qt state, so a model
 * change shows in Qt only after a render. Tests that need other screens than the fixture's come in
 * pairs: a parent starts this same program again with a filter, and the child skips itself unless
 * its environment variable is set. The child writes a file at the end, and the parent demands that
 * file as well as a zero exit code.
 */
#include <sys/wait.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/desktop/renderer.h"
#include "platform/desktop/screen_map.h"
#include "platform/ui/text_field.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/frontend_host.h"
#include "tests/desktop/window_manager.h"

namespace desktoptest {
namespace {

using desktop::modelFrame;
using desktop::qtGeometry;

// The model's y axis points up from the bottom edge of the first screen, while Qt's points down
// from its top edge. Both directions are checked, so each screen's expected model frame also
// serves as the input for the way back.
TEST(ScreenMap, ScreensAndFramesBetweenTheModelAndQt) {
  const QRect first(0, 0, 1280, 800);
  struct Case {
    const char* where;
    QRect qt;
    ui::Rect model;
  };
  for (const Case& c : {
           Case{"the first", first, ui::Rect(0, 0, 1280, 800)},
           Case{"right, shorter, tops aligned", QRect(1280, 0, 1024, 768), ui::Rect(1280, 32, 1024, 768)},
           Case{"above", QRect(0, -600, 800, 600), ui::Rect(0, 800, 800, 600)},
           Case{"left and below", QRect(-1024, 800, 1024, 768), ui::Rect(-1024, -768, 1024, 768)},
       }) {
    // The model's y is the first screen's height less the bottom edge in Qt. For the screen on the
    // right that is 800 - (0 + 768) = 32, for the one above 800 - (-600 + 600) = 800, and for the
    // one below 800 - (800 + 768) = -768.
    ui::Rect model = modelFrame(c.qt, first);
    EXPECT_EQ(model, c.model) << c.where;
    // The screen itself, and a window inside it, land where Qt shows that screen.
    EXPECT_EQ(qtGeometry(model, model, c.qt), c.qt) << c.where;
    // The window's top edge is 50 under the screen's top: its y is the model's maxY less 50 and
    // less its own height of 300. In Qt that distance is simply added to the screen's y.
    ui::Rect window(model.minX() + 100, model.maxY() - 50 - 300, 400, 300);
    EXPECT_EQ(qtGeometry(window, model, c.qt), QRect(c.qt.x() + 100, c.qt.y() + 50, 400, 300)) << c.where;
  }
  // A model screen of another size than Qt's: placed from the top-left corner.
  EXPECT_EQ(qtGeometry(ui::Rect(100, 100, 400, 300), ui::Rect(0, 0, 1920, 1080), QRect(0, 0, 800, 800)),
            QRect(100, 680, 400, 300));
}

// The fixture's model has one 1920x1080 screen; Qt's offscreen screen is smaller.
class WindowsTest : public DesktopTest {
 protected:
  // Makes a window with a content view of the same size at the origin. It is not ordered front, so
  // a test picks the moment and the order in which its windows appear.
  std::shared_ptr<ui::Window> window(ui::Rect frame, uint64_t style,
                                     int levelKey = ui::WindowLevelKey::normal) {
    auto w = std::make_shared<ui::Window>(frame, style);
    w->setContentView(ui::View::make(ui::Rect(0, 0, frame.width(), frame.height())));
    w->setLevelKey(levelKey);
    return w;
  }
  // Passes the renderer the whole window list of the shared application, so windows left in front
  // by an earlier step take part in later renders too.
  void renderAll() { renderer.renderAll(ui::Application::shared().windows()); }
  desktop::Renderer renderer;
};

// Walks through the kinds of window and compares type, flags, modality and parent of each widget.
// The parent window stays in front throughout, as the dialogs among the cases are expected to hang
// on its widget.
TEST_F(WindowsTest, EachRoleIsItsKindOfWindowAndNothingGrabs) {
  auto parent = window(ui::Rect(100, 100, 600, 400), ui::StyleMask::standard);
  parent->makeKeyAndOrderFront();
  struct Case {
    const char* name;
    std::function<std::shared_ptr<ui::Window>()> make;
    Qt::WindowType type;
    // takesNoFocus is compared with two things, the flag that refuses focus and the attribute that
    // shows without activating. Even the menu expects false for both.
    bool frameless, onTop, takesNoFocus;
    Qt::WindowModality modality;
  };
  const Case cases[] = {
      {"titled", [&] { return window(ui::Rect(10, 10, 300, 200), ui::StyleMask::standard); }, Qt::Window,
       false, false, false, Qt::NonModal},
      {"borderless floating",
       [&] {
         return window(ui::Rect(10, 10, 300, 200), ui::StyleMask::borderless, ui::WindowLevelKey::floating);
       },
       Qt::Window, true, true, false, Qt::NonModal},
      {"alert",
       [&] {
         auto w = window(ui::Rect(10, 10, 420, 150), ui::StyleMask::titled, ui::WindowLevelKey::modalPanel);
         w->setRole("alert");
         return w;
       },
       Qt::Dialog, false, true, false, Qt::ApplicationModal},
      {"panel",
       [&] {
         // Built directly, as the fixture's helper makes plain ui::Window objects. Here the class
         // alone, with no role or level set, has to lead to Qt::Dialog.
         auto w = std::make_shared<ui::Panel>(ui::Rect(10, 10, 300, 200));
         w->setContentView(ui::View::make(ui::Rect(0, 0, 300, 200)));
         return std::static_pointer_cast<ui::Window>(w);
       },
       Qt::Dialog, false, false, false, Qt::NonModal},
      {"menu",
       [&] {
         // A menu becomes a Qt::Tool and not a Qt::Popup, since Qt grabs mouse and keyboard for a
         // popup; the grabber checks below rely on this.
         auto w =
             window(ui::Rect(10, 10, 200, 120), ui::StyleMask::borderless, ui::WindowLevelKey::popUpMenu);
         w->setRole("menu");
         return w;
       },
       Qt::Tool, true, true, false, Qt::NonModal},
  };
  for (const Case& c : cases) {
    auto w = c.make();
    w->orderFront();
    renderAll();
    QWidget* top = renderer.widgetFor(*w);
    ASSERT_NE(top, nullptr) << c.name;
    EXPECT_TRUE(top->isWindow() && top->isVisible()) << c.name;
    EXPECT_EQ(top->windowType(), c.type) << c.name;
    EXPECT_EQ(top->windowFlags().testFlag(Qt::FramelessWindowHint), c.frameless) << c.name;
    EXPECT_EQ(top->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop) << c.name;
    EXPECT_EQ(top->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus), c.takesNoFocus) << c.name;
    EXPECT_EQ(top->testAttribute(Qt::WA_ShowWithoutActivating), c.takesNoFocus) << c.name;
    EXPECT_EQ(top->windowModality(), c.modality) << c.name;
    // A dialog is transient for the window it came up over.
    const bool dialog = c.type == Qt::Dialog;
    // Only the dialog types have a parent widget. The menu and the borderless window stay
    // parentless although the same window is in front when they appear.
    EXPECT_EQ(top->parentWidget(), dialog ? renderer.widgetFor(*parent) : nullptr) << c.name;
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.name;
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << c.name;
    // Out again before the next case, so that the parent is once more the window the next dialog
    // comes up over.
    w->orderOut();
  }

  // A sheet hangs on its parent's window, modal to it alone, and comes off when it ends.
  auto sheet = window(ui::Rect(0, 0, 420, 150), ui::StyleMask::titled);
  // beginSheet alone brings the sheet up; there is no orderFront for it. The modality expected is
  // WindowModal, where the alert above had ApplicationModal.
  parent->beginSheet(*sheet);
  renderAll();
  QWidget* top = renderer.widgetFor(*sheet);
  EXPECT_TRUE(top->isWindow() && top->isVisible());
  EXPECT_EQ(top->windowType(), Qt::Dialog);
  EXPECT_EQ(top->parentWidget(), renderer.widgetFor(*parent));
  EXPECT_EQ(top->windowModality(), Qt::WindowModal);
  parent->endSheet(*sheet);
  renderAll();
  // Looked up afresh, since the render after endSheet may have changed which widget stands for the
  // sheet. One must still exist, hidden and without a parent.
  top = renderer.widgetFor(*sheet);
  EXPECT_EQ(top->parentWidget(), nullptr);
  EXPECT_FALSE(top->isVisible());
}

// Full screen needs both a borderless style and a frame that covers the model's whole screen. The
// frame from -10 to 1930 and -10 to 1090 covers 1920x1080 with room to spare, while a height of
// 1000 leaves 80 uncovered.
TEST_F(WindowsTest, ABorderlessWindowCoveringItsScreenIsFullScreenThere) {
  QScreen* screen = QGuiApplication::primaryScreen();
  struct Case {
    const char* name;
    ui::Rect frame;
    uint64_t style;
    bool fullScreen;
  };
  for (const Case& c : {
           Case{"borderless, the screen", ui::Rect(0, 0, 1920, 1080), ui::StyleMask::borderless, true},
           Case{"borderless, past the screen", ui::Rect(-10, -10, 1940, 1100), ui::StyleMask::borderless,
                true},
           Case{"titled, the screen", ui::Rect(0, 0, 1920, 1080), ui::StyleMask::standard, false},
           Case{"borderless, part of it", ui::Rect(0, 0, 1920, 1000), ui::StyleMask::borderless, false},
       }) {
    // The same level for each case, so only style and frame can make the difference.
    auto w = window(c.frame, c.style, ui::WindowLevelKey::numberOfKeys);
    w->orderFront();
    renderAll();
    QWidget* top = renderer.widgetFor(*w);
    EXPECT_EQ(top->isFullScreen(), c.fullScreen) << c.name;
    if (c.fullScreen) {
      // The widget takes the size of Qt's screen, not the 1920x1080 of the model's, which is
      // larger here.
      EXPECT_EQ(top->geometry(), screen->geometry()) << c.name;
      EXPECT_EQ(top->screen(), screen) << c.name;
    }
    w->orderOut();
  }

  // Leaving the screen's size leaves full screen.
  auto cover =
      window(ui::Rect(0, 0, 1920, 1080), ui::StyleMask::borderless, ui::WindowLevelKey::maximumWindow);
  cover->orderFront();
  renderAll();
  // The new frame's top is at 100 + 200 = 300 in the model, so in Qt the window starts at 1080 -
  // 300 = 780 from the top.
  cover->setFrame(ui::Rect(100, 100, 300, 200));
  renderAll();
  QWidget* top = renderer.widgetFor(*cover);
  EXPECT_FALSE(top->isFullScreen());
  EXPECT_EQ(top->geometry(), QRect(100, 1080 - 300, 300, 200));
}

// Counts how often each widget was raised.
class RaiseCounter : public QObject {
 public:
  // Qt sends ZOrderChange to a widget when it is raised or lowered. Returning false lets the event
  // go on to the widget, so counting does not alter what is tested.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ZOrderChange) ++raised[watched];
    return false;
  }
  int total() const {
    int n = 0;
    for (const auto& entry : raised) n += entry.second;
    return n;
  }
  // Reading with [] adds a zero for a widget that was never raised, so a test can ask for any
  // widget without checking first.
  std::map<QObject*, int> raised;
};

// The level decides the order first, and within one level the window ordered front last is on top.
// The frames are all alike, so position plays no part.
TEST_F(WindowsTest, LevelsStackBlockingOverCoversOverMenusOverNormalWindows) {
  auto normalBack = window(ui::Rect(0, 0, 300, 200), ui::StyleMask::standard);
  auto blocking = window(ui::Rect(0, 0, 300, 200), ui::StyleMask::standard, ui::WindowLevelKey::numberOfKeys);
  auto menu = window(ui::Rect(0, 0, 300, 200), ui::StyleMask::borderless, ui::WindowLevelKey::popUpMenu);
  menu->setRole("menu");
  auto cover = window(ui::Rect(0, 0, 300, 200), ui::StyleMask::borderless, ui::WindowLevelKey::maximumWindow);
  auto normalFront = window(ui::Rect(0, 0, 300, 200), ui::StyleMask::standard);
  // Shown in a mixed order; the last shown normal window is the front one of its level.
  for (auto* w : {normalBack.get(), blocking.get(), menu.get(), cover.get(), normalFront.get()})
    w->orderFront();
  renderAll();
  // Builds the expected list in the type stackingOrder returns, so the two compare element by
  // element. The list runs from the bottom window to the top one.
  auto widgets = [&](std::initializer_list<ui::Window*> ws) {
    std::vector<QPointer<QWidget>> out;
    for (ui::Window* w : ws) out.emplace_back(renderer.widgetFor(*w));
    return out;
  };
  EXPECT_EQ(renderer.stackingOrder(),
            widgets({normalBack.get(), normalFront.get(), menu.get(), cover.get(), blocking.get()}));
  EXPECT_FALSE(renderer.widgetFor(*normalFront)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  for (auto* w : {menu.get(), cover.get(), blocking.get()})
    EXPECT_TRUE(renderer.widgetFor(*w)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // Installed after the first render, so the raises that built up the order are not counted. Qt
  // drops the filter from the widgets when the counter is destroyed.
  RaiseCounter counter;
  for (auto* w : {normalBack.get(), blocking.get(), menu.get(), cover.get(), normalFront.get()})
    renderer.widgetFor(*w)->installEventFilter(&counter);
  renderAll();
  EXPECT_EQ(counter.total(), 0);  // the same order: nothing is raised again

  // Moves to the front of the normal level only: above normalFront, still below the menu.
  normalBack->orderFront();
  renderAll();
  EXPECT_EQ(renderer.stackingOrder(),
            widgets({normalFront.get(), normalBack.get(), menu.get(), cover.get(), blocking.get()}));
  // Raising a normal window puts it above everything for a moment, so the windows that belong over
  // it have to be raised again after it.
  EXPECT_GT(counter.raised[renderer.widgetFor(*blocking)], 0);  // the top stays the top

  // A hidden window leaves the order.
  menu->orderOut();
  renderAll();
  EXPECT_EQ(renderer.stackingOrder(),
            widgets({normalFront.get(), normalBack.get(), cover.get(), blocking.get()}));
}

// The test before has the numberOfKeys level at the very top. A window with one of these roles
// must go above even that, though its own level is modalPanel.
TEST_F(WindowsTest, AnAlertOrPanelWaitingForAnAnswerStacksAboveTheBlockingWindow) {
  for (const char* role : {"alert", "panel", "sheet"}) {
    SCOPED_TRACE(role);
    auto blocking =
        window(ui::Rect(0, 0, 300, 200), ui::StyleMask::borderless, ui::WindowLevelKey::numberOfKeys);
    auto cover =
        window(ui::Rect(0, 0, 300, 200), ui::StyleMask::borderless, ui::WindowLevelKey::maximumWindow);
    auto dialog = window(ui::Rect(0, 0, 200, 100), ui::StyleMask::titled, ui::WindowLevelKey::modalPanel);
    dialog->setRole(role);
    // The dialog is ordered front first, so its place at the top cannot come from being shown
    // last.
    for (auto* w : {dialog.get(), blocking.get(), cover.get()}) w->orderFront();
    renderAll();
    std::vector<QPointer<QWidget>> order = renderer.stackingOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), QPointer<QWidget>(renderer.widgetFor(*dialog)));
    // Clears the windows of this role, so the next pass finds an order made up of its own three
    // windows.
    for (auto* w : {dialog.get(), blocking.get(), cover.get()}) w->orderOut();
    renderAll();
  }
}

// Follows the model's key window through renders. The renderer should act when the key window
// differs from the one at the last render, and otherwise leave Qt's active window as it is.
TEST_F(WindowsTest, TheKeyWindowTakesTheFocusOnlyWhenItChanges) {
  ui::Window* key = nullptr;
  // Captures the variable by reference, so a later assignment to key is what the next render sees.
  renderer.keyWindow = [&] { return key; };
  auto a = window(ui::Rect(0, 0, 300, 200), ui::StyleMask::standard);
  auto b = window(ui::Rect(400, 0, 300, 200), ui::StyleMask::standard);
  auto fieldA = ui::TextField::field("a");
  fieldA->setFrame(ui::Rect(10, 10, 200, 24));
  a->contentView()->addSubview(fieldA);
  auto fieldB = ui::TextField::field("b");
  fieldB->setFrame(ui::Rect(10, 10, 200, 24));
  b->contentView()->addSubview(fieldB);
  a->orderFront();
  b->orderFront();
  // Each window has its own first responder, so the focus widget tells not just which window
  // became active but also that its field received the focus.
  ASSERT_TRUE(a->makeFirstResponder(fieldA.get()));
  ASSERT_TRUE(b->makeFirstResponder(fieldB.get()));
  // Activation and focus changes reach Qt as events, so they are processed after the render and
  // before anything is checked.
  auto settle = [&] {
    renderAll();
    QCoreApplication::processEvents();
  };

  key = a.get();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), renderer.widgetFor(*a));
  EXPECT_EQ(QApplication::focusWidget(), renderer.widgetFor(*fieldA));

  // The person switches windows: left alone while the model's key window stays.
  renderer.widgetFor(*b)->activateWindow();
  QCoreApplication::processEvents();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), renderer.widgetFor(*b));

  // Passing through null makes a count as a change again. Setting key to a straight away would
  // change nothing, as it was a before, and b would remain active.
  key = nullptr;
  settle();
  key = a.get();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), renderer.widgetFor(*a));
  key = b.get();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), renderer.widgetFor(*b));
  EXPECT_EQ(QApplication::focusWidget(), renderer.widgetFor(*fieldB));
}

// Two Qt screens exist only when Qt starts with them, so this runs in a child process of its own
// with Qt's off-screen platform set up with two screens.
constexpr const char* kTwoScreensConfig = "QUORVEL_TEST_TWO_SCREENS";
// Names the file the child writes at its end. It exists because an exit code of zero alone does
// not show that the child's test ran.
constexpr const char* kTwoScreensDone = "QUORVEL_TEST_TWO_SCREENS_DONE";

TEST(TwoScreens, EachCoveringWindowFillsItsOwnScreen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString config = dir.filePath("screens.json");
  QString done = dir.filePath("done");
  {
    // The block closes the stream, so the whole configuration is on disk before the child starts
    // and reads it.
    std::ofstream out(config.toStdString());
    out << R"({"screens": [{"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800},
                           {"name": "right", "x": 1280, "y": 0, "width": 1024, "height": 768}]})";
  }
  // The child's report is shown only when it failed.
  std::string log = dir.filePath("child.log").toStdString();
  // /proc/self/exe is this very program, whatever its path. The filter names only the child's
  // suite, so the child does not start the parent test again.
  pid_t pid = spawnLogged({"/proc/self/exe", "--gtest_filter=TwoScreensChild.*"},
                          {std::string(kTwoScreensConfig) + "=" + config.toStdString(),
                           std::string(kTwoScreensDone) + "=" + done.toStdString()},
                          log);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // GoogleTest also exits with zero when the filter matches nothing or the test was skipped, so
  // the file is needed to tell a pass from a run without checks.
  bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(done);
  EXPECT_TRUE(passed) << "the child failed, or ran no test:\n" << fileText(log);
}

TEST(TwoScreensChild, CoveringWindowsOnTwoScreens) {
  const char* config = std::getenv(kTwoScreensConfig);
  // In an ordinary run of the program this test is selected as well; without the variable it must
  // not create a QApplication.
  if (!config) GTEST_SKIP() << "run by TwoScreens in a process of its own";
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static and outlast it. The count of 3 leaves out the closing null pointer.
  static int argc = 3;
  static std::string name = "test_desktop", option = "-platform",
                     platform = std::string("offscreen:configfile=") + config;
  static char* argv[] = {name.data(), option.data(), platform.data(), nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  {
    // The session lives in a block of its own: it ends before the application does, and a failure
    // recorded while it closes still keeps the done file from being written.
    FrontEndSession session;
    auto screens = session.host.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, ui::Rect(0, 0, 1280, 800));
    // The right screen is 32 shorter with its top aligned, so its bottom lies at 800 - 768 = 32 in
    // the model.
    EXPECT_EQ(screens[1].frame, ui::Rect(1280, 32, 1024, 768));
    EXPECT_NE(screens[0].id, screens[1].id);

    std::vector<std::shared_ptr<ui::Window>> covers;
    for (const ui::Screen& s : screens) {
      auto w = std::make_shared<ui::Window>(s.frame, ui::StyleMask::borderless);
      w->setLevelKey(ui::WindowLevelKey::numberOfKeys);
      w->orderFront();
      covers.push_back(w);
    }
    // Lies inside the second screen, whose model frame runs from 1280 to 2304 across and from 32
    // to 800 upwards.
    auto titled = std::make_shared<ui::Window>(ui::Rect(1380, 132, 400, 300));
    titled->orderFront();
    session.refresh();

    for (size_t i = 0; i < covers.size(); ++i) {
      QWidget* top = session.renderer().widgetFor(*covers[i]);
      // Finds Qt's screen by the model screen's id, and the name check ties that id to the
      // configured screen, so a swap of the two would show.
      QScreen* expected = session.front->qtScreen(screens[i].id);
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(expected->name(), i == 0 ? "left" : "right");
      EXPECT_TRUE(top->isFullScreen()) << i;
      EXPECT_TRUE(top->windowFlags().testFlag(Qt::FramelessWindowHint)) << i;
      EXPECT_EQ(top->screen(), expected) << i;
      EXPECT_EQ(top->geometry(), expected->geometry()) << i;
    }
    // 100 right of the second screen's left edge, 800 - 432 below the model's top of it.
    EXPECT_EQ(session.renderer().widgetFor(*titled)->geometry(), QRect(1380, 368, 400, 300));
  }
  if (!HasFailure()) std::ofstream(std::getenv(kTwoScreensDone)) << "ok\n";
}

// The X server's one output at a smaller mode of its own, and the screen that size, while the
// object lives: the server takes the mode back, and the screen its size, when this connection ends.
class SmallerScreen {
 public:
  // Each step depends on the one before: create the mode, add it to the output, switch the CRTC to
  // it, then shrink the screen. A step that fails leaves done() false, which the caller has to
  // check.
  SmallerScreen(const std::string& display, int width, int height)
      : c_(xcb_connect(display.c_str(), nullptr)) {
    // The destructor still runs after this return and only disconnects, as done_ and made_ keep
    // their initial values. xcb_connect returns an object to be disconnected even when connecting
    // failed.
    if (xcb_connection_has_error(c_)) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    xcb_randr_get_screen_resources_reply_t* resources =
        xcb_randr_get_screen_resources_reply(c_, xcb_randr_get_screen_resources(c_, root), nullptr);
    if (!resources || resources->num_outputs < 1 || resources->num_crtcs < 1) {
      free(resources);
      return;
    }
    output_ = xcb_randr_get_screen_resources_outputs(resources)[0];
    crtc_ = xcb_randr_get_screen_resources_crtcs(resources)[0];
    root_ = root;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    // In the order the destructor passes them on: width and height in pixels, then in millimetres.
    size_ = {screen->width_in_pixels, screen->height_in_pixels, screen->width_in_millimeters,
             screen->height_in_millimeters};
    // A request to set a CRTC carries the configuration time the client knows, so setMode needs it
    // here and again when the destructor restores the mode.
    config_ = resources->config_timestamp;
    xcb_randr_get_crtc_info_reply_t* crtc = xcb_randr_get_crtc_info_reply(
        c_, xcb_randr_get_crtc_info(c_, crtc_, resources->config_timestamp), nullptr);
    // Zero means the CRTC shows no mode. There would be nothing to go back to, so the new mode is
    // then not set either.
    mode_ = crtc ? crtc->mode : 0;
    free(crtc);
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    xcb_randr_mode_info_t mode{};
    mode.width = static_cast<uint16_t>(width);
    mode.height = static_cast<uint16_t>(height);
    mode.htotal = static_cast<uint16_t>(width + 160);
    mode.vtotal = static_cast<uint16_t>(height + 20);
    // The clock is pixels per second including the blanking, for 60 frames a second: 1280x720
    // gives 1440 x 740 x 60 = 63,936,000.
    mode.dot_clock = 60u * mode.htotal * mode.vtotal;
    mode.name_len = static_cast<uint16_t>(name.size());
    xcb_randr_create_mode_reply_t* made = xcb_randr_create_mode_reply(
        c_, xcb_randr_create_mode(c_, root, mode, mode.name_len, name.c_str()), nullptr);
    xcb_randr_set_crtc_config_reply_t* set = nullptr;
    // xcb_request_check waits for the server and returns null on success, so the mode is set only
    // once it belongs to the output.
    if (made && mode_ && !xcb_request_check(c_, xcb_randr_add_output_mode_checked(c_, output_, made->mode)))
      set = setMode(made->mode);
    // Remembered even if setting it failed, so that the destructor removes the mode in that case
    // too.
    if (made) made_ = made->mode;
    // The size comes after the mode, because RandR refuses a screen too small to hold its active
    // CRTCs.
    done_ =
        set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS &&
        !xcb_request_check(c_, xcb_randr_set_screen_size_checked(c_, root, static_cast<uint16_t>(width),
                                                                 static_cast<uint16_t>(height), 300, 170));
    free(set);
    free(made);
    free(resources);
  }
  // The screen as it was.
  ~SmallerScreen() {
    if (done_) {
      // The reverse order of the constructor: the screen grows first, as the old, larger mode
      // would not fit on the small one. Each call waits for the server's answer, so the restoring
      // is finished when the destructor returns.
      free(xcb_request_check(
          c_, xcb_randr_set_screen_size_checked(c_, root_, size_[0], size_[1], size_[2], size_[3])));
      free(setMode(mode_));
    }
    if (made_) {
      // RandR does not destroy a mode that is still in use, so it comes off the output first.
      free(xcb_request_check(c_, xcb_randr_delete_output_mode_checked(c_, output_, made_)));
      free(xcb_request_check(c_, xcb_randr_destroy_mode_checked(c_, made_)));
    }
    xcb_disconnect(c_);
  }
  SmallerScreen(const SmallerScreen&) = delete;
  SmallerScreen& operator=(const SmallerScreen&) = delete;
  bool done() const { return done_; }

 private:
  // Puts the CRTC at 0,0 with the one output in the given mode and waits for the reply, which the
  // caller must free. The reply may be null, and its status can still report a refusal.
  xcb_randr_set_crtc_config_reply_t* setMode(xcb_randr_mode_t mode) {
    return xcb_randr_set_crtc_config_reply(
        c_,
        xcb_randr_set_crtc_config(c_, crtc_, XCB_CURRENT_TIME, config_, 0, 0, mode,
                                  XCB_RANDR_ROTATION_ROTATE_0, 1, &output_),
        nullptr);
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_randr_output_t output_ = 0;
  xcb_randr_crtc_t crtc_ = 0;
  // mode_ is the mode found at the start, made_ the one created here; zero stands for none in
  // both.
  xcb_randr_mode_t mode_ = 0, made_ = 0;
  std::array<uint16_t, 4> size_{};
  xcb_timestamp_t config_ = XCB_CURRENT_TIME;
  bool done_ = false;
};

// The screen shrinks under the program (1920x1080 to 1280x720: a laptop taken off its monitor,
// a resolution changed) while a titled window, centred on the large screen as the preferences
// window is, is closed. Shown again, kept or put away meanwhile, it comes up wholly on the small
// screen's available area, its title bar in reach.
TEST(ShrunkScreen, AWindowShownAgainLiesWhollyOnTheScreen) {
  // The server starts at 1920x1080, the size the child waits for before each pass.
  runUnderWindowManager("ShrunkScreenChild.*", {}, 1920, 1080);
}

TEST(ShrunkScreenChild, AWindowShownAgainLiesWhollyOnTheScreen) {
  const char* display = std::getenv(kWindowManagerDisplay);
  if (!display) GTEST_SKIP() << "run by ShrunkScreen in a process of its own";
  ensureQt(/*onDisplay=*/true);
  // The offscreen platform has no window manager and no frames, so the checks below would mean
  // nothing on it.
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  FrontEndSession session;
  // Shortened so that the put-away pass is over well within the time waitFor allows.
  session.renderer().putAwayAfter = std::chrono::milliseconds(100);
  // Processes Qt's events between tries, for up to 500 x 10 ms, about five seconds plus the time
  // the events take. The condition is asked once more at the end, so the result is its latest
  // state.
  auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  auto screenIs = [](QSize size) { return QGuiApplication::primaryScreen()->geometry().size() == size; };
  // Qt learns the frame's size from the window manager. Until then frameGeometry equals geometry,
  // and a check would miss the title bar.
  auto framedAndShown = [&](ui::Window& window) {
    QWidget* top = session.renderer().widgetFor(window);
    return top && top->isVisible() && top->frameGeometry() != top->geometry();
  };
  // The first pass shows the window again at once, while its widget still exists; the second waits
  // until the renderer has let the widget go, so a new one has to be placed.
  for (const bool putAway : {false, true}) {
    SCOPED_TRACE(putAway ? "put away" : "kept");
    // On the second pass this waits until Qt has noticed that the first pass's SmallerScreen gave
    // the size back.
    ASSERT_TRUE(waitFor([&] { return screenIs(QSize(1920, 1080)); }));
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 640, 420),
                                               ui::StyleMask::titled | ui::StyleMask::closable);
    window->setTitle("Preferences");
    window->center();
    window->makeKeyAndOrderFront();
    session.refresh();
    ASSERT_TRUE(waitFor([&] { return framedAndShown(*window); })) << "the window never showed in its frame";
    {
      SmallerScreen small(display, 1280, 720);
      ASSERT_TRUE(small.done()) << "the X server's screen cannot be shrunk (RandR)";
      ASSERT_TRUE(waitFor([&] { return screenIs(QSize(1280, 720)); })) << "Qt never saw the screen shrink";
      window->orderOut();
      session.refresh();
      if (putAway) {
        ASSERT_TRUE(waitFor([&] { return session.renderer().widgetFor(*window) == nullptr; }))
            << "the window was not put away";
      }
      window->makeKeyAndOrderFront();
      session.refresh();
      ASSERT_TRUE(waitFor([&] { return framedAndShown(*window); })) << "the window did not come back";
      // Fetched again, since after being put away the window has another widget than before.
      QWidget* top = session.renderer().widgetFor(*window);
      // The available area leaves out space reserved by panels or docks, so it can be smaller than
      // the screen.
      const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
      // Until the window manager has put it where it asked.
      waitFor([&] { return area.contains(top->frameGeometry()); });
      EXPECT_TRUE(area.contains(top->frameGeometry()))
          << "at " << top->frameGeometry().x() << "," << top->frameGeometry().y() << " "
          << top->frameGeometry().width() << "x" << top->frameGeometry().height() << " on " << area.width()
          << "x" << area.height();
      // Closed while the screen is still small, so this window is gone before the screen grows for
      // the next pass.
      window->close();
      session.refresh();
    }
  }
  // An ASSERT that fails returns before this line, so the parent then finds no file and reports
  // the child's log.
  reportPassedUnderWindowManager();
}

}  // namespace
}  // namespace desktoptest
