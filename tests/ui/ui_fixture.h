/*
 * Gives the UI tests an application launched over a fake host, and a view controller that writes
 * its appearance hooks to a log. A fixture with its own SetUp() has to call this one before it
 * makes windows, because the launch happens there. Recorders can share one log, which then shows
 * the order of hooks across controllers.
 */
#pragma once
// A launched application on the test host, and a view controller that records its hooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/controller.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "tests/ui/fake_host.h"

namespace uitest {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::Application::launch(ui::Program{}); }

  std::shared_ptr<ui::Window> shownWindow(ui::Rect frame = ui::Rect(100, 100, 400, 300)) {
    auto w = std::make_shared<ui::Window>(frame);
    w->makeKeyAndOrderFront();
    return w;
  }

  // Being a member, the host exists before SetUp() launches the application, and each test gets a
  // new one. Tests change its state directly and drain its executor to run work put off until
  // later.
  FakeHost host;
};

// Appends "<name>.<hook>" to a shared log.
class RecordingVc : public ui::ViewController {
 public:
  RecordingVc(std::string name, std::shared_ptr<std::vector<std::string>> log)
      : name_(std::move(name)), log_(std::move(log)) {}
  void loadView() override {
    // Counted apart from viewDidLoad(), so a test can tell that each ran exactly once.
    ++loads;
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 200, 100)));
  }
  void viewDidLoad() override { ++didLoads; }
  void viewWillAppear() override { log_->push_back(name_ + ".willAppear"); }
  void viewDidAppear() override { log_->push_back(name_ + ".didAppear"); }
  void viewWillDisappear() override { log_->push_back(name_ + ".willDisappear"); }
  void viewDidDisappear() override { log_->push_back(name_ + ".didDisappear"); }
  int loads = 0;
  int didLoads = 0;

 private:
  std::string name_;
  std::shared_ptr<std::vector<std::string>> log_;
};

using Log = std::vector<std::string>;

}  // namespace uitest
