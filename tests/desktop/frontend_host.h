#pragma once
// A launched application on a host that answers screens, alerts, sheets and panels through a
// desktop front end (as the Linux host does once one is set), with this program in front, a
// default notification centre, and a presenter attached to the real main loop (Qt runs while it rests).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "platform/desktop/linux/frontend.h"
#include "platform/desktop/linux/host_loop.h"
#include "platform/desktop/presenter.h"
#include "platform/os/notifications.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {

class FrontWorkspace : public os::Workspace {
 public:
  std::optional<os::RunningApplication> frontmostApplication() override { return std::nullopt; }
  std::vector<os::RunningApplication> runningApplications() override { return {}; }
  std::vector<os::InstalledApplication> installedApplications() override { return {}; }
  bool hide(int) override { return false; }
  bool launchApplication(const std::string&) override { return false; }
  bool openUrl(const std::string&) override { return false; }
  void activateSelf() override {}
  bool isSelfActive() override { return true; }
};

class FrontEndHost : public DesktopHost {
 public:
  ui::Presentation* front = nullptr;

  std::vector<ui::Screen> screens() override { return front ? front->screens() : DesktopHost::screens(); }
  int runModalAlert(ui::Alert& alert) override { return front ? front->runModalAlert(alert) : -1; }
  void beginSheetAlert(ui::Alert& alert, ui::Window& parent, std::function<void(int)> completion) override {
    if (front) front->beginSheetAlert(alert, parent, std::move(completion));
  }
  std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel& panel) override {
    return front ? front->runModalPanel(panel) : std::nullopt;
  }
  uint64_t heldModifierFlags() const override { return front ? front->heldModifierFlags() : 0; }
  os::NotificationCenter& defaultCenter() override { return center_; }
  os::Workspace& workspace() override { return workspace_; }

 private:
  os::NotificationCenter center_;
  FrontWorkspace workspace_;
};

// Qt must already run (ensureQt, or a QApplication of the test's own).
class FrontEndSession {
 public:
  FrontEndSession() {
    os::Host::install(&host);
    ui::Application::launch(ui::Program{});
    link.attach(host.threads().mainLoop());
    front = std::make_unique<desktop::DesktopFrontEnd>(presenter, host.executor());
    host.front = front.get();
  }
  ~FrontEndSession() {
    host.front = nullptr;
    front.reset();
    link.detach();
    ui::Application::end();
    os::Host::install(nullptr);
  }
  FrontEndSession(const FrontEndSession&) = delete;
  FrontEndSession& operator=(const FrontEndSession&) = delete;

  void refresh() { presenter.refresh(); }
  desktop::Renderer& renderer() { return presenter.renderer(); }

  // Runs the main loop until stop() is called from its work, at most five seconds should it never
  // be (the test then fails on what it checks).
  void runUntilStopped() {
    auto guard = guardNestedLoop();
    host.threads().mainLoop().run();
    guard->invalidate();
  }
  void stop() { host.threads().stopMain(); }
  // Stops a nested loop that never ends, so a broken test fails instead of hanging.
  os::TimerRef guardNestedLoop() {
    auto guard = os::Timer::make(5, false, [this](os::Timer&) { host.threads().stopMain(); });
    host.threads().mainLoop().add(guard, os::RunLoopMode::Common);
    return guard;
  }

  FrontEndHost host;
  desktop::Presenter presenter;
  desktop::HostLoop link{presenter};
  std::unique_ptr<desktop::DesktopFrontEnd> front;
};

class FrontEndTest : public ::testing::Test {
 protected:
  struct QtReady {
    QtReady() { ensureQt(); }
  };
  QtReady qt_;  // before the session
  FrontEndSession session;
};

}  // namespace desktoptest
