/*
 * Checks that the Linux host hands user interface requests to a front end when one is set, and
 * gives fixed headless answers when none is. The fixture installs the host globally, so calls on
 * alerts, panels and events reach it without being passed it. A recording front end returns
 * recognisable values and logs each question, which shows both where an answer came from and in
 * what order the questions arrived.
 */
#include "platform/linux/linux_host.h"

#include <gtest/gtest.h>

#include "platform/ui/alert.h"
#include "platform/ui/event.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

// Answers everything with marks of its own and records what it was asked.
class RecordingFrontEnd : public ui::Presentation {
 public:
  std::vector<ui::Screen> screens() override {
    return {ui::Screen{7, ui::Rect(0, 0, 2560, 1440)}, ui::Screen{8, ui::Rect(2560, 0, 1280, 1024)}};
  }
  // The result is a zero-based button index: 1 comes back from runModal as secondButtonReturn.
  int runModalAlert(ui::Alert& alert) override {
    asked.push_back("alert " + alert.messageText);
    return 1;
  }
  // The completion is kept and not called, so the test decides when the sheet is answered.
  void beginSheetAlert(ui::Alert& alert, ui::Window&, std::function<void(int)> completion) override {
    asked.push_back("sheet " + alert.messageText);
    sheetCompletion = std::move(completion);
  }
  std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel& panel) override {
    asked.push_back("panel " + panel.title);
    return std::vector<std::string>{"/tmp/chosen"};
  }
  uint64_t heldModifierFlags() const override { return ui::ModifierFlags::option; }

  std::vector<std::string> asked;
  std::function<void(int)> sheetCompletion;
};

class LinuxHostFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override { os::Host::install(&host); }
  // Runs before the members are destroyed, so the global host pointer never outlives the host.
  void TearDown() override { os::Host::install(nullptr); }
  // Queues the stop behind the work already waiting on the main queue, then runs the loop, so
  // earlier blocks have run by the time it returns.
  void drainMain() {
    os::DispatchQueue::main().async([this] { host.threadExecutor().stopMain(); });
    host.executor().mainRunLoop().run();
  }

  testing::TempEnv env;
  RecordingFrontEnd front;  // outlives the host that points at it
  LinuxHost host{""};
};

TEST_F(LinuxHostFrontEnd, ASetFrontEndAnswersInPlaceOfTheHeadlessHost) {
  host.setFrontEnd(&front);
  EXPECT_EQ(host.frontEnd(), &front);
  auto screens = host.screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[1].id, 8);
  EXPECT_EQ(host.heldModifierFlags(), ui::ModifierFlags::option);
  // The same answer through the static call, which has only the installed host to go by.
  EXPECT_EQ(ui::Event::currentModifierFlags(), ui::ModifierFlags::option);

  ui::Alert alert;
  alert.messageText = "Quit now?";
  alert.addButton("Quit");
  alert.addButton("Cancel");
  EXPECT_EQ(alert.runModal(), ui::ModalResponse::secondButtonReturn);

  auto panel = ui::OpenPanel::make();
  panel->title = "Pick";
  EXPECT_EQ(panel->runModal(), ui::ModalResponse::ok);
  EXPECT_EQ(panel->paths(), std::vector<std::string>{"/tmp/chosen"});

  auto parent = std::make_shared<ui::Window>();
  auto sheet = std::make_shared<ui::Alert>();
  sheet->messageText = "Discard?";
  std::optional<int> response;
  sheet->beginSheetModal(*parent, [&](int r) { response = r; });
  ASSERT_TRUE(front.sheetCompletion);
  // Index 0 stands for the first button, though this alert was given none.
  front.sheetCompletion(0);
  EXPECT_EQ(response, ui::ModalResponse::firstButtonReturn);
  EXPECT_EQ(front.asked, (std::vector<std::string>{"alert Quit now?", "panel Pick", "sheet Discard?"}));
}

TEST_F(LinuxHostFrontEnd, WithoutOneTheHeadlessAnswersStay) {
  host.setFrontEnd(&front);
  // Setting null takes the front end away again, so the answers below must come from the host
  // itself.
  host.setFrontEnd(nullptr);
  EXPECT_EQ(host.frontEnd(), nullptr);
  auto screens = host.screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, ui::Rect(0, 0, 1920, 1080));
  EXPECT_EQ(host.heldModifierFlags(), 0u);

  ui::Alert alert;
  alert.messageText = "Reset?";
  EXPECT_EQ(alert.runModal(), ui::ModalResponse::abort);
  EXPECT_EQ(ui::OpenPanel::make()->runModal(), ui::ModalResponse::cancel);
  auto parent = std::make_shared<ui::Window>();
  auto sheet = std::make_shared<ui::Alert>();
  std::optional<int> response;
  sheet->beginSheetModal(*parent, [&](int r) { response = r; });
  EXPECT_FALSE(response);  // later, on the main queue
  // Without this the sheet's completion would stay queued and response would remain empty.
  drainMain();
  EXPECT_EQ(response, ui::ModalResponse::abort);
  // The front end that was set and then removed must not have been asked anything.
  EXPECT_TRUE(front.asked.empty());
}

}  // namespace
}  // namespace linuxhost
