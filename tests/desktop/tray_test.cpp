#include "platform/desktop/tray.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/input.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

using desktop::Tray;

class TrayTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    tray = std::make_unique<Tray>(renderer);
  }
  void TearDown() override {
    tray.reset();
    DesktopTest::TearDown();
  }
  ui::StatusItem& item() { return ui::Application::shared().statusItem(); }
  // A menu of one 200 x 100 view.
  std::shared_ptr<ui::Menu> menuOfOneView() {
    auto menu = std::make_shared<ui::Menu>();
    auto entry = std::make_shared<ui::MenuItem>("Panel");
    entry->view = ui::View::make(ui::Rect(0, 0, 200, 100));
    menu->addItem(entry);
    return menu;
  }
  // What the presenter does on each refresh.
  void refresh() {
    for (ui::Window* w : ui::Application::shared().windows()) renderer.render(*w);
    tray->sync();
  }

  desktop::Renderer renderer;
  std::unique_ptr<Tray> tray;
};

TEST_F(TrayTest, IconFollowsTheStatusItemsImageTextsAndVisibility) {
  tray->sync();
  EXPECT_FALSE(tray->icon().isVisible()) << "no status item yet";

  item().button().setTitle("25:00");
  tray->sync();
  EXPECT_TRUE(tray->icon().isVisible());
  EXPECT_TRUE(tray->iconFile().endsWith("/logo.png")) << tray->iconFile().toStdString();
  EXPECT_FALSE(tray->icon().icon().isNull());
  EXPECT_EQ(tray->icon().toolTip(), "Quorvel: 25:00");

  item().button().setImage(ui::Image::named("clock22"));
  item().button().setToolTip("Focus timer");
  tray->sync();
  EXPECT_TRUE(tray->iconFile().endsWith("/clock22-tray.png")) << tray->iconFile().toStdString();
  EXPECT_EQ(tray->icon().toolTip(), "Quorvel: 25:00\nFocus timer");

  item().button().setImage(ui::Image::named("no-such-image"));
  item().button().setTitle("");
  tray->sync();
  EXPECT_TRUE(tray->iconFile().endsWith("/logo.png"));
  EXPECT_EQ(tray->icon().toolTip(), "Quorvel\nFocus timer");

  item().isVisible = false;
  tray->sync();
  EXPECT_FALSE(tray->icon().isVisible());
  item().isVisible = true;
  tray->sync();
  EXPECT_TRUE(tray->icon().isVisible());
  ui::Application::end();
  tray->sync();
  EXPECT_FALSE(tray->icon().isVisible()) << "the application ended";
}

TEST_F(TrayTest, TheToolTipNamesTheProgramAndItsState) {
  struct Case {
    const char* title;
    const char* toolTip;
    const char* shown;
  };
  const Case cases[] = {
      {"", "", "Quorvel"},
      {"OFF", "", "Quorvel: OFF"},
      {"CALL", "CALL", "Quorvel: CALL"},
      {"FOCUS", "Until 17:00", "Quorvel: FOCUS\nUntil 17:00"},
  };
  item().button().setImage(ui::Image::named("clock22"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    item().button().setTitle(c.title);
    item().button().setToolTip(c.toolTip);
    tray->sync();
    EXPECT_EQ(tray->icon().toolTip(), c.shown);
  }
}

// The icon drawn on a panel of `panel`, 22 pixels square as trays show it.
QImage onPanel(const QIcon& icon, QColor panel, int size = 22) {
  QImage drawn(size, size, QImage::Format_ARGB32);
  drawn.fill(panel);
  QPainter p(&drawn);
  icon.paint(&p, drawn.rect());
  p.end();
  return drawn;
}

// Pixels of the icon drawn on a panel of `panel` that stand out from it (a luminance step of at
// least a third).
int standingOut(const QIcon& icon, QColor panel) {
  const QImage drawn = onPanel(icon, panel);
  int count = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (std::abs(qGray(drawn.pixel(x, y)) - qGray(panel.rgb())) >= 85) ++count;
  return count;
}

TEST_F(TrayTest, TheStatusIconReadsOnDarkAndLightPanels) {
  item().button().setImage(ui::Image::named("clock22"));
  tray->sync();
  ASSERT_FALSE(tray->icon().icon().isNull());
  for (QColor panel :
       {QColor(0x20, 0x20, 0x20), QColor(0x3c, 0x3f, 0x41), QColor(0xf0, 0xf0, 0xf0), QColor(Qt::white)}) {
    SCOPED_TRACE(panel.name().toStdString());
    // A sixth of its 22 x 22 square: a shape one sees at a glance, not a stray edge.
    EXPECT_GE(standingOut(tray->icon().icon(), panel), 80);
  }
}

// Pixels where two drawings differ by a step one sees (a colour distance of at least 80).
int visiblyDifferent(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) >= 80)
        ++count;
    }
  return count;
}

// The program's styles of the status button, as its start-up, focus and meeting code set them.
TEST_F(TrayTest, TheIconItselfShowsOffFocusAndCall) {
  struct State {
    const char* name;
    std::function<void(ui::Button&)> style;
  };
  auto focus = [](int r, int g, int b255) {
    return [=](ui::Button& b) {
      b.setWantsLayer(true);
      b.setBackgroundColor(ui::Color::rgb255(r, g, b255));
      b.setTitle("FOCUS");
    };
  };
  const State states[] = {
      {"on", [](ui::Button& b) { b.setTitle(""); }},
      {"off",
       [](ui::Button& b) {
         b.setWantsLayer(true);
         b.layer()->borderColor = ui::Color::red();
         b.layer()->borderWidth = 2.0;
         b.setBackgroundColor(ui::Color::clear());
         b.setTitle("OFF");
       }},
      {"focus, the default type's colour", focus(0xD0, 0x96, 0x3C)},
      {"focus, a green type", focus(0x3C, 0xD0, 0x6A)},

      {"call",
       [](ui::Button& b) {
         b.setWantsLayer(true);
         b.setBackgroundColor(ui::Color::systemBlue());
         b.setTitle("CALL");
       }},
  };
  const QColor panels[] = {QColor(0x20, 0x20, 0x20), QColor(0x3c, 0x3f, 0x41), QColor(0xf0, 0xf0, 0xf0),
                           QColor(Qt::white)};
  std::vector<QIcon> icons;
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    // Each from a fresh button, as each style is set on the one left by start-up.
    ui::Application::end();
    ui::Application::launch(ui::Program{});
    item().button().setImage(ui::Image::named("clock22"));
    state.style(item().button());
    tray->sync();
    ASSERT_FALSE(tray->icon().icon().isNull());
    icons.push_back(tray->icon().icon());
    for (QColor panel : panels) EXPECT_GE(standingOut(icons.back(), panel), 80) << panel.name().toStdString();
  }
  // Every state tells itself apart from every other at a glance, on every panel: a fifth of the
  // icon changes.
  for (size_t i = 0; i < icons.size(); ++i)
    for (size_t j = i + 1; j < icons.size(); ++j)
      for (QColor panel : panels) {
        SCOPED_TRACE(std::string(states[i].name) + " / " + states[j].name + " on " +
                     panel.name().toStdString());
        EXPECT_GE(visiblyDifferent(onPanel(icons[i], panel), onPanel(icons[j], panel)), 22 * 22 / 5);
      }
  // A call reads as a call whatever colour a focus type has: more than half its icon differs from a
  // focus icon of a new type's blue or of the call's own blue.
  const QIcon call = icons.back();
  for (const State& blue : {State{"a new type's blue", focus(0x1E, 0x90, 0xFF)},
                            State{"the call's own blue", focus(0x00, 0x7A, 0xFF)}}) {
    ui::Application::end();
    ui::Application::launch(ui::Program{});
    item().button().setImage(ui::Image::named("clock22"));
    blue.style(item().button());
    tray->sync();
    const QIcon focused = tray->icon().icon();
    for (QColor panel : panels)
      for (int size : {22, 44}) {
        SCOPED_TRACE(std::string(blue.name) + " on " + panel.name().toStdString() + " at " +
                     std::to_string(size));
        EXPECT_GT(visiblyDifferent(onPanel(call, panel, size), onPanel(focused, panel, size)),
                  size * size / 2);
      }
  }
  // The off icon's red frame stands on dark and light panels alike; a focus icon shows the type's
  // colour in its corner.
  for (QColor panel : panels) {
    const QImage off = onPanel(icons[1], panel);
    int red = 0;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 22; ++x) {
        QColor c = off.pixelColor(x, y);
        red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
      }
    EXPECT_GE(red, 50) << panel.name().toStdString();
    QColor corner = onPanel(icons[2], panel).pixelColor(3, 3);
    EXPECT_LT(
        std::abs(corner.red() - 0xD0) + std::abs(corner.green() - 0x96) + std::abs(corner.blue() - 0x3C), 30)
        << corner.name().toStdString();
  }
  if (const char* dump = std::getenv("QUORVEL_DUMP_TRAY_ICONS")) {
    QImage sheet(int(icons.size()) * 176, 4 * 176, QImage::Format_ARGB32);
    QPainter p(&sheet);
    for (int row = 0; row < 4; ++row)
      for (size_t i = 0; i < icons.size(); ++i) {
        QRect cell(int(i) * 176, row * 176, 176, 176);
        p.fillRect(cell, panels[row]);
        QImage small = onPanel(icons[i], panels[row]);
        p.drawImage(cell.adjusted(22, 22, -22, -22), small);
      }
    p.end();
    sheet.save(QString(dump) + "/tray.png");
  }
}

TEST_F(TrayTest, ClicksReachTheStatusItemOnTheMainQueue) {
  std::vector<ui::EventType> seen;
  auto monitor =
      ui::Application::shared().addLocalMonitorForEvents(ui::EventMask::any, [&](const ui::Event& e) {
        seen.push_back(e.type);
        return &e;
      });
  int actions = 0;
  item().button().setAction([&](ui::Control&) { ++actions; });
  tray->sync();

  tray->activate(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(seen.empty()) << "never inline";
  runMainQueue();
  EXPECT_EQ(seen, (std::vector<ui::EventType>{ui::EventType::leftMouseDown, ui::EventType::leftMouseUp}));
  EXPECT_EQ(actions, 1);

  seen.clear();
  tray->activate(QSystemTrayIcon::Context);
  tray->activate(QSystemTrayIcon::DoubleClick);
  tray->activate(QSystemTrayIcon::MiddleClick);
  runMainQueue();
  EXPECT_EQ(seen, (std::vector<ui::EventType>{ui::EventType::rightMouseDown, ui::EventType::rightMouseUp}));
  ui::Application::shared().removeMonitor(monitor);
}

TEST_F(TrayTest, MenuOpensBesideTheIconAndClosesOnASecondClick) {
  auto menu = menuOfOneView();
  item().setMenu(menu);
  refresh();

  tray->activate(QSystemTrayIcon::Trigger);
  runMainQueue();
  ASSERT_TRUE(menu->isOpen());
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  refresh();
  QWidget* shown = renderer.widgetFor(*menu->window());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  // Offscreen there is no tray to tell the icon's place: the screen's top right.
  QRect qs = screen->geometry();
  EXPECT_EQ(shown->geometry(), QRect(qs.x() + qs.width() - 200, qs.y(), 200, 100));

  tray->activate(QSystemTrayIcon::Trigger);
  runMainQueue();
  EXPECT_FALSE(menu->isOpen());
}

TEST_F(TrayTest, EscapeClosesTheMenu) {
  desktop::Input input(renderer);
  auto menu = menuOfOneView();
  item().setMenu(menu);
  refresh();
  tray->activate(QSystemTrayIcon::Trigger);
  runMainQueue();
  refresh();
  QWidget* shown = renderer.widgetFor(*menu->window());
  ASSERT_NE(shown, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  QCoreApplication::sendEvent(shown, &press);
  EXPECT_FALSE(menu->isOpen());
}

TEST_F(TrayTest, MenuClosesWhenItsWindowLosesTheActivation) {
  auto menu = menuOfOneView();
  item().setMenu(menu);
  menu->open();  // from code, at the model's own place
  refresh();
  QWidget* shown = renderer.widgetFor(*menu->window());
  ASSERT_NE(shown, nullptr);
  refresh();  // placed by the first, shown there by the next
  QRect qs = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(shown->geometry(), QRect(qs.x() + qs.width() - 200, qs.y(), 200, 100));

  QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(shown, &activate);
  QCoreApplication::sendEvent(shown, &deactivate);
  EXPECT_TRUE(menu->isOpen()) << "closed on the main queue, not inline";
  runMainQueue();
  EXPECT_FALSE(menu->isOpen());
}

TEST_F(TrayTest, MenuClosesWhenTheFocusGoesToAnotherWindowOfTheProgram) {
  auto menu = menuOfOneView();
  item().setMenu(menu);
  menu->open();
  refresh();
  QWidget other;
  other.setGeometry(10, 10, 100, 100);
  other.show();
  other.activateWindow();
  QCoreApplication::processEvents();
  ASSERT_EQ(QGuiApplication::focusWindow(), other.windowHandle());
  EXPECT_TRUE(menu->isOpen()) << "closed on the main queue, not inline";
  runMainQueue();
  EXPECT_FALSE(menu->isOpen());
}

TEST(TrayPlacementTest, MenuGoesBesideTheIconAndStaysOnTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  const ui::Rect modelScreen(0, 0, 1920, 1080);
  const ui::Size menu{200, 100};
  struct Case {
    QRect tray;
    ui::Rect frame;  // model: y up from the bottom of the 1080-high first screen
  };
  const Case cases[] = {
      {QRect(1500, 0, 24, 24), ui::Rect(1500, 1080 - 24 - 100, 200, 100)},     // top bar: below
      {QRect(1880, 0, 24, 24), ui::Rect(1720, 956, 200, 100)},                 // kept left of the edge
      {QRect(100, 1056, 24, 24), ui::Rect(100, 24, 200, 100)},                 // bottom panel: above
      {QRect(0, 1056, 24, 24), ui::Rect(0, 24, 200, 100)},                     // left corner
      {QRect(1896, 500, 24, 24), ui::Rect(1720, 1080 - 524 - 100, 200, 100)},  // side panel, upper half
      {QRect(), ui::Rect(1720, 980, 200, 100)},                                // unknown: top right
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tray::menuFrameFor(c.tray, screen, menu, modelScreen), c.frame)
        << c.tray.x() << "," << c.tray.y() << " " << c.tray.width() << "x" << c.tray.height();

  // A second screen of another size right of the first, whose model frame is (1920, 360); a
  // model screen larger than Qt's; a menu taller than the screen.
  EXPECT_EQ(Tray::menuFrameFor(QRect(3180, 0, 24, 24), QRect(1920, 0, 1280, 720), menu,
                               ui::Rect(1920, 360, 1280, 720)),
            ui::Rect(3000, 1080 - 24 - 100, 200, 100));
  EXPECT_EQ(Tray::menuFrameFor(QRect(), QRect(0, 0, 800, 600), menu, modelScreen),
            ui::Rect(600, 980, 200, 100));
  EXPECT_EQ(Tray::menuFrameFor(QRect(100, 0, 24, 24), screen, ui::Size{200, 2000}, modelScreen),
            ui::Rect(100, 1080 - 2000, 200, 2000));
}

}  // namespace
}  // namespace desktoptest
