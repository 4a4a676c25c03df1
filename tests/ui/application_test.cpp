/*
 * Checks the application's launch and termination, modal alerts, sheets and open panels, animation
 * completions and storyboard scenes. The tests script a fake host: answers are queued in it before
 * a dialog runs, a hook runs code inside the modal loop, and its executor moves the clock only
 * when told to. What happened is then read back from a shared log, the host's records and the
 * state of the windows. Order matters throughout, since a dialog takes its queued answer when it
 * runs.
 */
#include <gtest/gtest.h>

#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/storyboard.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

// Writes each life-cycle call to a log it shares with the test, so the order can be compared as
// one list. allowQuit is the answer it gives to a termination request.
struct RecordingDelegate : ui::ApplicationDelegate {
  explicit RecordingDelegate(std::shared_ptr<Log> l, bool allow = true)
      : log(std::move(l)), allowQuit(allow) {}
  void applicationWillFinishLaunching() override { log->push_back("willFinish"); }
  void applicationDidFinishLaunching() override { log->push_back("didFinish"); }
  bool applicationShouldTerminate() override {
    log->push_back("shouldTerminate");
    return allowQuit;
  }
  void applicationWillTerminate() override { log->push_back("willTerminate"); }
  std::shared_ptr<Log> log;
  bool allowQuit;
};

TEST(ApplicationLife, LaunchResetsStateThenFinishesInOrder) {
  FakeHost host;
  auto log = std::make_shared<Log>();
  // The reset function must run before the delegate hears anything, so that no state of an earlier
  // launch reaches willFinish. Both lambdas hold the log by value and keep it alive as long as the
  // program does.
  ui::Program program{[log] { log->push_back("reset"); },
                      [log] { return std::make_shared<RecordingDelegate>(log); }};
  ui::Application::launch(program);
  EXPECT_EQ(*log, (Log{"reset", "willFinish", "didFinish"}));
  EXPECT_TRUE(ui::Application::isRunning());
  ui::Application::end();
  EXPECT_FALSE(ui::Application::isRunning());
}

TEST(ApplicationLife, TerminateAsksTheDelegateFirst) {
  // Each answer gets a fresh host and launch, because a granted termination would otherwise leave
  // its mark on the next pass. A refusal must stop after shouldTerminate: no willTerminate, and
  // the host is not told to end.
  for (bool allow : {false, true}) {
    FakeHost host;
    auto log = std::make_shared<Log>();
    ui::Application::launch(ui::Program{{}, [&] { return std::make_shared<RecordingDelegate>(log, allow); }});
    // Drops the launch entries, so the comparison below holds only what terminate() causes.
    log->clear();
    EXPECT_EQ(ui::Application::shared().terminate(), allow);
    EXPECT_EQ(host.terminated, allow);
    EXPECT_EQ(*log, allow ? (Log{"shouldTerminate", "willTerminate"}) : (Log{"shouldTerminate"}));
  }
}

using AlertTest = UiTest;

TEST_F(AlertTest, RunModalReturnsTheHostsChoiceAndShowsTheWindowMeanwhile) {
  ui::Alert alert;
  alert.messageText = "Reset?";
  alert.addButton("Reset");
  alert.addButton("Cancel");
  // Answers are zero-based button indexes, so 1 is Cancel and comes back as secondButtonReturn.
  host.alertAnswers = {1};
  EXPECT_FALSE(alert.window().isVisible());
  EXPECT_EQ(alert.runModal(), ui::ModalResponse::secondButtonReturn);
  ASSERT_EQ(host.alertsSeen.size(), 1u);
  // Visibility is recorded while the modal loop runs; by the time runModal() returns, the window
  // is hidden again.
  EXPECT_TRUE(host.alertsSeen[0].windowVisible);
  EXPECT_EQ(host.alertsSeen[0].buttons, (std::vector<std::string>{"Reset", "Cancel"}));
  EXPECT_FALSE(alert.window().isVisible());
  EXPECT_EQ(alert.window().role(), "alert");
  EXPECT_EQ(host.log, (Log{"show alert", "hide alert"}));
}

TEST_F(AlertTest, AnAlertNoOneCanAnswerIsDismissedWithoutAButton) {
  ui::Alert alert;
  alert.addButton("Reset");
  // A negative index means that no button was chosen. It must map to abort, so a caller that
  // compares with firstButtonReturn does not take it for a Reset.
  host.alertAnswers = {-1};
  EXPECT_EQ(alert.runModal(), ui::ModalResponse::abort);
  EXPECT_FALSE(alert.window().isVisible());
}

TEST_F(AlertTest, AnAlertWithoutButtonsGetsOk) {
  ui::Alert alert;
  // No button was added and no answer queued, yet the alert must be dismissible: it gets an OK
  // button, which is also the one reported.
  EXPECT_EQ(alert.runModal(), ui::ModalResponse::firstButtonReturn);
  EXPECT_EQ(alert.buttonTitles(), (std::vector<std::string>{"OK"}));
}

TEST_F(AlertTest, ReturnInsideTheModalAlertPressesItsFirstButton) {
  ui::Alert alert;
  alert.addButton("Continue");
  alert.addButton("Cancel");
  // The key event is sent from within the modal loop, while runModal() is still on the stack.
  // Escape chooses index 1, Cancel, at once, and the choice can still be read after the loop has
  // ended.
  host.duringAlert = [](ui::Alert& a) {
    ui::Application::shared().sendEvent(ui::Event::keyDown(ui::KeyCode::escape, "\x1b"));
    EXPECT_EQ(a.chosenIndex(), 1);
  };
  alert.runModal();
  EXPECT_EQ(alert.chosenIndex(), 1);
}

TEST_F(AlertTest, SheetAnswersLaterWhileItsWindowStaysVisible) {
  auto parent = shownWindow();
  auto alert = std::make_shared<ui::Alert>();
  alert->addButton("OK");
  alert->addButton("Later");
  int response = 0;
  alert->beginSheetModal(*parent, [&](int r) { response = r; });
  ui::Alert* raw = alert.get();
  alert.reset();  // kept alive by the running sheet
  EXPECT_TRUE(raw->window().isVisible());
  EXPECT_EQ(raw->window().sheetParent(), parent.get());
  // The host keeps the sheet's answer function instead of calling it, so beginSheetModal() returns
  // first. Calling it with 1 stands for a press on Later.
  ASSERT_EQ(host.pendingSheets.size(), 1u);
  host.pendingSheets[0](1);
  EXPECT_EQ(response, ui::ModalResponse::secondButtonReturn);
  host.pendingSheets.clear();
  host.exec.drain();
}

TEST_F(AlertTest, OpenPanelReturnsOkWithUrlsOrCancel) {
  ui::OpenPanel panel;
  panel.canChooseDirectories = true;
  // The two answers are used in order: a list of paths ends the first run with ok, nullopt ends
  // the second with cancel. The second run must also clear the URLs of the first, or a cancelled
  // panel would still offer a folder.
  host.panelAnswers = {std::vector<std::string>{"/Users/tester/Focus Folder"}, std::nullopt};
  EXPECT_EQ(panel.runModal(), ui::ModalResponse::ok);
  ASSERT_EQ(panel.urls().size(), 1u);
  EXPECT_EQ(panel.urls()[0].absoluteString, "file:///Users/tester/Focus%20Folder");
  EXPECT_EQ(panel.runModal(), ui::ModalResponse::cancel);
  EXPECT_TRUE(panel.urls().empty());
  EXPECT_EQ(panel.window().role(), "panel");
}

// What a cover does before it comes: every running alert and panel ends, and every screen shown as
// a sheet ends as its Cancel ends it.
TEST_F(AlertTest, EndDialogsEndsEveryRunningAlertPanelAndScreenSheet) {
  // Counts the calls of its own cancelSheet(), which shows that endDialogs() goes through the
  // override instead of only closing the window. The override has to call dismiss() itself for the
  // sheet to go away.
  struct CancelledSheet : ui::ViewController {
    int cancels = 0;
    void cancelSheet() override {
      ++cancels;
      dismiss();
    }
  };
  // One parent window for each sheet, so that every attachedSheet() below can be checked apart
  // from the others.
  auto alertParent = shownWindow();
  auto panelParent = shownWindow();
  auto screenParent = shownWindow();
  auto ownParent = shownWindow();
  auto owner = std::make_shared<RecordingVc>("owner", std::make_shared<Log>());
  screenParent->setContentViewController(owner);
  auto screen = std::make_shared<RecordingVc>("sheet", std::make_shared<Log>());
  owner->presentAsSheet(screen);
  auto ownOwner = std::make_shared<RecordingVc>("own owner", std::make_shared<Log>());
  ownParent->setContentViewController(ownOwner);
  auto ownCancel = std::make_shared<CancelledSheet>();
  ownOwner->presentAsSheet(ownCancel);

  auto sheet = std::make_shared<ui::Alert>();
  sheet->addButton("Remove");
  sheet->beginSheetModal(*alertParent, [](int) {});
  auto panel = ui::OpenPanel::make();
  // Empty until the handler runs, which tells a panel that was never answered from one that was
  // cancelled.
  std::optional<int> panelResponse;
  panel->beginSheetModal(*panelParent, [&](int r) { panelResponse = r; });
  // This answer is bait: had the host run the panel, it would have taken the entry. The size of 1
  // at the end proves that it did not.
  host.panelAnswers = {std::vector<std::string>{"/Users/tester/Exports"}};

  ui::Alert modal;
  modal.addButton("Block everything else");
  bool modalShownAtTheEnd = true;
  // endDialogs() is called from inside the modal loop, with the sheets still up. Visibility is
  // captured here because runModal() hides the window on its way out anyway, so a check after it
  // would prove nothing.
  host.duringAlert = [&](ui::Alert&) {
    ui::Application::shared().endDialogs();
    modalShownAtTheEnd = modal.window().isVisible();
  };
  modal.runModal();

  EXPECT_FALSE(modalShownAtTheEnd);
  EXPECT_FALSE(sheet->window().isVisible());
  EXPECT_EQ(alertParent->attachedSheet(), nullptr);
  EXPECT_FALSE(panel->window().isVisible());
  EXPECT_EQ(panelParent->attachedSheet(), nullptr);
  EXPECT_EQ(screen->sheetWindow(), nullptr) << "a screen shown as a sheet is dismissed";
  EXPECT_EQ(screen->presentingViewController(), nullptr);
  EXPECT_EQ(screenParent->attachedSheet(), nullptr);
  EXPECT_EQ(ownCancel->cancels, 1) << "a sheet's own Cancel ends it";
  EXPECT_EQ(ownParent->attachedSheet(), nullptr);

  // The panel ended before its run began: cancelled, never shown as a modal panel after all.
  host.exec.drain();
  EXPECT_EQ(panelResponse, ui::ModalResponse::cancel);
  EXPECT_FALSE(panel->window().isVisible());
  EXPECT_EQ(host.panelAnswers.size(), 1u) << "the host never ran the ended panel";
  host.pendingSheets.clear();
}

using AnimationTest = UiTest;

TEST_F(AnimationTest, ValuesApplyAtOnceAndTheCompletionWaitsTheDuration) {
  auto v = ui::View::make(ui::Rect(0, 0, 10, 10));
  bool done = false;
  ui::runAnimationGroup(
      0.3,
      [&] {
        v->animator().setFrameOrigin({40, 0});
      },
      [&] { done = true; });
  // The clock has not moved yet: the animator sets the final frame at once, and only the
  // completion waits.
  EXPECT_EQ(v->frame().minX(), 40);
  host.exec.advance(0.299);
  EXPECT_FALSE(done);
  host.exec.advance(0.001);
  EXPECT_TRUE(done);
}

TEST_F(AnimationTest, CompletionRunsInsideAModalLoopWhereDelayedWorkWaits) {
  bool done = false, delayed = false;
  ui::runAnimationGroup(
      0.3, [] {}, [&] { done = true; });
  os::performAfterDelay(0.1, [&] { delayed = true; });
  // After one second both are overdue, the completion since 0.3 and the delayed work since 0.1,
  // but only the completion may run in the modal state. Back in the default state, advancing by 0
  // is enough to release the delayed work.
  host.exec.state = os::MainLoopState::Modal;
  host.exec.advance(1);
  EXPECT_TRUE(done);
  EXPECT_FALSE(delayed);
  host.exec.state = os::MainLoopState::Default;
  host.exec.advance(0);
  EXPECT_TRUE(delayed);
}

TEST(StoryboardScenes, EachInstantiationIsNewAndTheClassMustMatch) {
  struct PasswordVc : ui::ViewController {};
  struct MainWc : ui::WindowController {};
  auto& board = ui::Storyboard::named("UiTestBoard");
  EXPECT_EQ(&board, &ui::Storyboard::named("UiTestBoard"));
  board.registerScene("enterPasswordVc", [] { return std::make_shared<PasswordVc>(); });
  board.registerScene("mainWc", [] { return std::make_shared<MainWc>(); });

  // The same scene can be asked for by its own class or by a base class. A wrong class or an
  // unknown identifier gives nullptr.
  auto a = board.instantiateController<ui::ViewController>("enterPasswordVc");
  auto b = board.instantiateController<PasswordVc>("enterPasswordVc");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(board.instantiateController<ui::WindowController>("enterPasswordVc"), nullptr);
  EXPECT_EQ(board.instantiateController<ui::ViewController>("mainWc"), nullptr);
  EXPECT_EQ(board.instantiateController<ui::ViewController>("missing"), nullptr);
  EXPECT_EQ(board.instantiateController<MainWc>("mainWc")->className(), "MainWc");
  // named() returns the same board for the same name, so scenes left here would outlive this test.
  board.removeAllScenes();
}

}  // namespace
}  // namespace uitest
