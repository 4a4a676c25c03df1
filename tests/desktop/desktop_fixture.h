#pragma once
// A launched application on a host with the real main loop, one 1920x1080 screen and the
// program's resources, with Qt drawing off screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/desktop/renderer.h"
#include "platform/os/notifications.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/backend.h"
#include "platform/ui/window.h"
#include "tests/linux/executor_host.h"

namespace desktoptest {

class DesktopHost : public linuxtest::ExecutorHost, public ui::Backend {
 public:
  DesktopHost() {
    bundle_.name = "Quorvel";
    bundle_.resourcesPath = QUORVEL_RESOURCES_DIR;
  }
  const os::Bundle& bundle() const override { return bundle_; }
  os::NotificationCenter& defaultCenter() override { return defaultCenter_; }
  std::vector<ui::Screen> screens() override { return {ui::Screen{1, ui::Rect(0, 0, 1920, 1080)}}; }
  int runModalAlert(ui::Alert&) override { return -1; }
  void beginSheetAlert(ui::Alert&, ui::Window&, std::function<void(int)>) override {}
  std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel&) override { return std::nullopt; }
  uint64_t heldModifierFlags() const override { return 0; }
  void applicationDidTerminate() override {}

 private:
  os::Bundle bundle_;
  os::NotificationCenter defaultCenter_;
};

// Pixels in `rect` (widget coordinates) that differ from the colour at `reference`.
inline int pixelsUnlike(const QImage& image, QRect rect, QPoint reference) {
  QRgb bg = image.pixel(reference);
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixel(x, y) != bg) ++count;
  return count;
}

// The view's frame in the pixels of its window as drawn (the model's origin is bottom-left).
inline QRect pixelsOf(const ui::Window& window, const ui::View& view) {
  ui::Rect f = view.frameInWindow();
  double height = window.frame().height();
  return QRect(int(f.minX()), int(height - f.maxY()), int(f.width()), int(f.height()));
}

// Counts the paint events of every widget while it lives.
class PaintEvents : public QObject {
 public:
  PaintEvents() { qApp->installEventFilter(this); }
  ~PaintEvents() override { qApp->removeEventFilter(this); }
  PaintEvents(const PaintEvents&) = delete;
  PaintEvents& operator=(const PaintEvents&) = delete;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) ++count;
    return false;
  }
  int count = 0;
};

// One QApplication for the whole program, made off screen before the first test needs it.
// The test program's one QApplication, made by the first test that needs it.
inline QApplication*& testApplication() {
  static QApplication* app = nullptr;
  return app;
}

// Off screen, or `onDisplay` on the platform the environment names (a child under a window
// manager: Qt's X11 platform on its X server).
inline void ensureQt(bool onDisplay = false) {
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  if (testApplication()) return;
  if (!onDisplay) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The pages' helper ends a second after a test's last page, so no test starts with another's.
  if (!qEnvironmentVariableIsSet("QUORVEL_WEB_HELPER_GRACE")) qputenv("QUORVEL_WEB_HELPER_GRACE", "1");
  testApplication() = new QApplication(argc, argv);
}

// After the last test (a global test environment's tear-down).
inline void endQt() {
  delete testApplication();
  testApplication() = nullptr;
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureQt();
    os::Host::install(&host);
    ui::Application::launch(ui::Program{});
  }
  void TearDown() override {
    ui::Application::end();
    os::Host::install(nullptr);
  }

  std::shared_ptr<ui::Window> shownWindow(ui::Rect frame = ui::Rect(100, 100, 400, 300)) {
    auto w = std::make_shared<ui::Window>(frame);
    w->setContentView(ui::View::make(ui::Rect(0, 0, frame.width(), frame.height())));
    w->makeKeyAndOrderFront();
    return w;
  }

  // Runs the main queue until what is posted now has run.
  void runMainQueue() {
    os::DispatchQueue::main().async([this] { host.threads().stopMain(); });
    host.threads().mainRunLoop().run();
  }

  DesktopHost host;
};

// Runs the main loop until something stops it. False when a safety stop after `patience` seconds
// had to: a run-loop timer and a Qt timer, so that one still comes when the other cannot.
inline bool runMainUntilStopped(linuxhost::ThreadExecutor& threads, double patience = 5.0) {
  bool timedOut = false;
  auto stop = [&] {
    timedOut = true;
    threads.stopMain();
  };
  auto guard = os::Timer::make(patience, false, [&](os::Timer&) { stop(); });
  threads.mainLoop().add(guard, os::RunLoopMode::Common);
  QTimer qtGuard;
  qtGuard.setSingleShot(true);
  QObject::connect(&qtGuard, &QTimer::timeout, stop);
  qtGuard.start(static_cast<int>(patience * 1000));
  threads.mainLoop().run();
  guard->invalidate();
  return !timedOut;
}

}  // namespace desktoptest
