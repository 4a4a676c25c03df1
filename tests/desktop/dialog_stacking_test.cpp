// Dialogs in their place under a real window manager: every alert, sheet and file dialog is
// transient for the window it came up over and stands above it, also above a window that stays
// on top (the preferences) and above the blocking window; and a cover that comes while one waits
// ends it and has the keyboard. The checks run in a child process on an X server and openbox of
// the test's own.
#include <xcb/xcb.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/controls/CustomWindow.h"
#include "platform/ui/alert.h"
#include "tests/desktop/frontend_host.h"
#include "tests/desktop/window_manager.h"
#include "tests/linux/x_server.h"

namespace desktoptest {
namespace {

TEST(DialogStacking, EveryDialogIsTransientForItsWindowAndAboveItUnderAWindowManager) {
  runUnderWindowManager("DialogStackingChild.*");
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
  const char* display = std::getenv(kWindowManagerDisplay);
  if (!display) GTEST_SKIP() << "run by DialogStacking in a process of its own";
  ensureQt(/*onDisplay=*/true);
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
  reportPassedUnderWindowManager();
}

TEST(DialogStacking, ACoverEndsTheDialogWaitingUnderItUnderAWindowManager) {
  runUnderWindowManager("DialogEndingChild.*");
}

// What the program's road to a cover does (the blocking window's show): every dialog of its own
// ends first, then the cover comes up with the keyboard.
TEST(DialogEndingChild, TheFileDialogOrAlertGoesAndTheCoverHasTheKeyboard) {
  const char* display = std::getenv(kWindowManagerDisplay);
  if (!display) GTEST_SKIP() << "run by DialogStacking in a process of its own";
  ensureQt(/*onDisplay=*/true);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  XLook look(display);
  linuxhost::testing::XConnection x(display);
  ASSERT_TRUE(look.connected() && x.connected());
  {
    FrontEndSession session;
    std::vector<ui::Screen> screens = session.host.screens();
    ASSERT_FALSE(screens.empty());
    auto cover = std::make_shared<app::CustomWindow>(screens.front().frame, ui::StyleMask::borderless);
    cover->setContentView(
        ui::View::make(ui::Rect(0, 0, screens.front().frame.width(), screens.front().frame.height())));
    cover->setLevelKey(ui::WindowLevelKey::numberOfKeys);
    auto managed = [&](QWidget* w) {
      std::vector<uint32_t> order = look.stacking();
      return w && std::find(order.begin(), order.end(), static_cast<uint32_t>(w->winId())) != order.end();
    };
    auto coverComes = [&] {
      ui::Application::shared().endDialogs();
      cover->makeKeyAndOrderFront();
      session.refresh();
    };
    for (bool panel : {true, false}) {
      SCOPED_TRACE(panel ? "the export's folder panel" : "an offer's alert");
      auto alert = std::make_shared<ui::Alert>();
      alert->messageText = "It looks like you're in a meeting.";
      alert->addButton("Block everything else");
      bool came = false;
      whilePolling([&] {
        QWidget* dialog =
            panel ? QApplication::activeModalWidget() : session.renderer().widgetFor(alert->window());
        if (!dialog || !dialog->isVisible() || !managed(dialog)) return false;
        coverComes();
        came = true;
        return true;
      });
      auto guard = session.guardNestedLoop();
      int response = 0;
      if (panel) {
        auto open = ui::OpenPanel::make();
        open->canChooseFiles = false;
        open->canChooseDirectories = true;
        response = open->runModal();
      } else {
        response = alert->runModal();
      }
      guard->invalidate();
      ASSERT_TRUE(came) << "the dialog never showed";
      EXPECT_EQ(response, panel ? ui::ModalResponse::cancel : ui::ModalResponse::abort);
      QWidget* top = session.renderer().widgetFor(*cover);
      bool settled = false;
      for (int i = 0; i < 100 && !settled; ++i) {
        session.refresh();
        QCoreApplication::processEvents();
        std::vector<uint32_t> order = look.stacking();
        settled = top && !order.empty() && order.back() == static_cast<uint32_t>(top->winId()) &&
                  x.inputFocus() == top->winId() && !QApplication::activeModalWidget();
        if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_TRUE(settled) << "the dialog stayed, or the cover is not on top with the keyboard";
      cover->orderOut();
      session.refresh();
    }
  }
  reportPassedUnderWindowManager();
}

}  // namespace
}  // namespace desktoptest
