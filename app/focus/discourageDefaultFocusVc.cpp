/*
 * Builds the confirmation sheet in code and moves it between two states: the choices on show, or
 * the countdown running. resetData sets up the first, insisting leads to the second, and the end
 * of the wait dismisses the sheet and may start the Pomodoro block. Both ways of cancelling meet
 * in giveUp. The button handlers take the state from countDown alone, and the views are reached
 * through weak outlets that are locked at each use.
 */
#include "app/focus/discourageDefaultFocusVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/focus_controls.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "platform/ui/text_role.h"
#include "platform/ui/window.h"

namespace app {

namespace {

const nlohmann::json* sheetTexts() {
  return objectIn(interfaceSection("focusInfo"), "discourageDefaultFocusInfo");
}

}  // namespace

void discourageDefaultFocusVc::loadView() {
  const ui::Size size = kDiscourageSheetSize;
  auto root = ui::View::make(ui::Rect(0, 0, size.width, size.height));
  root->setIdentifier("discourageDefaultFocusVc");

  auto heading = makeCentredLabel("lblTitle", ui::Rect(20, 220, 600, 140));
  root->addSubview(heading);
  auto timer = makeCentredLabel("lblTimer", ui::Rect(220, 140, 200, 60));
  root->addSubview(timer);
  // Each frame serves a label and its button, so the two cannot drift apart: 30 + 280 = 310, a gap
  // of 20, then 330 + 280 = 610, which leaves the same margin of 30 in the width of 640.
  const ui::Rect cancelFrame(30, 36, 280, 76), shutUpFrame(330, 36, 280, 76);
  auto cancelText = makeCentredLabel("lblCancel", cancelFrame);
  root->addSubview(cancelText);
  auto shutUpText = makeCentredLabel("lblShutUp", shutUpFrame);
  root->addSubview(shutUpText);
  auto cancel = makeFocusButton("btnCancel", cancelFrame, [this] { btnCancelClicked(); });
  root->addSubview(cancel);
  auto shutUp = makeFocusButton("btnShutUp", shutUpFrame, [this] { btnShutupClicked(); });
  root->addSubview(shutUp);

  // The outlets are weak: once the locals go, only the tree under root keeps these views alive.
  lblTitle = heading;
  lblTimer = timer;
  lblCancel = cancelText;
  lblShutUp = shutUpText;
  btnCancel = cancel;
  btnShutUp = shutUp;
  centerContent(*root, size);
  setView(std::move(root));
}

void discourageDefaultFocusVc::viewDidLoad() {
  auto cancelText = lblCancel.lock();
  auto shutUpText = lblShutUp.lock();
  auto cancel = btnCancel.lock();
  auto shutUp = btnShutUp.lock();
  if (!cancelText || !shutUpText || !cancel || !shutUp) return;
  const nlohmann::json* texts = sheetTexts();
  cancelText->setStringValue(
      textIn(texts, "buttonCancelText").value_or("Bah I guess you're right - CANCEL!"));
  shutUpText->setStringValue(textIn(texts, "buttonShutUpText").value_or("Shutup I know what I'm doing"));
  // Read back from the label, so both show one text whether it was looked up or is the fallback.
  cancel->setTitle(cancelText->stringValue());
  shutUp->setTitle(shutUpText->stringValue());
}

void discourageDefaultFocusVc::viewWillAppear() { isDiscourageDefaultFocusVcVisible = true; }

void discourageDefaultFocusVc::viewWillDisappear() { isDiscourageDefaultFocusVcVisible = false; }

void discourageDefaultFocusVc::showChoices(bool shown) {
  if (auto timer = lblTimer.lock()) timer->setHidden(shown);
  for (const auto& weak : {btnCancel, btnShutUp})
    if (auto b = weak.lock()) b->setHidden(!shown);
  for (const auto& weak : {lblShutUp, lblCancel})
    if (auto l = weak.lock()) l->setHidden(!shown);
}

void discourageDefaultFocusVc::resetData() {
  (void)view();
  // A wait left over from an earlier showing would block both buttons and later dismiss this one.
  countDown.stop();
  showChoices(true);
  if (auto heading = lblTitle.lock())
    heading->setStringValue(
        textIn(sheetTexts(), "title")
            .value_or("Are you sure? It's pretty easy to get distracted without using a more "
                      "restrictive focus mode"));
}

void discourageDefaultFocusVc::btnShutupClicked(void*) {
  if (countDown.isRunning()) return;
  showChoices(false);
  if (auto heading = lblTitle.lock())
    heading->setStringValue(
        textIn(sheetTexts(), "titleGoodLuck").value_or("Ok good luck! (You'll need it \U0001F605)"));
  startTimer();
}

void discourageDefaultFocusVc::startTimer() {
  countDown.start(
      kDiscourageWaitSeconds,
      [this](int64_t remaining) {
        if (auto timer = lblTimer.lock())
          timer->setStringValue(durationText(remaining, DurationForm::countDown));
      },
      [this] { endOfWait(); });
}

void discourageDefaultFocusVc::endOfWait() {
  dismiss();
  // The flag is tested before the controller is asked for, so without a loaded Pomodoro window the
  // wait ends with the dismissal alone.
  if (!isPomodoroWindowLodded) return;
  auto pomodoro = pomodoroWindowControllerObj();
  if (!shownWindow(pomodoro.get())) return;
  if (auto screen = pomodoroVcObj()) screen->pomodoroModeStarted();
}

void discourageDefaultFocusVc::btnCancelClicked(void*) {
  // During the wait the button does nothing; cancelSheet gets past this by stopping the countdown
  // first.
  if (countDown.isRunning()) return;
  giveUp();
}

void discourageDefaultFocusVc::cancelSheet() {
  countDown.stop();
  giveUp();
}

void discourageDefaultFocusVc::giveUp() {
  // Parent and start window are worked out before dismiss(), while the sheet is still attached. On
  // the Pomodoro window the parent has another controller, so onStartWindow is false and only the
  // sheet goes.
  ui::Window* sheet = sheetWindow();
  ui::Window* parent = sheet ? sheet->sheetParent() : nullptr;
  std::shared_ptr<commonWindowController> start;
  if (focusModeStartWindowLodded) start = startingFocusWindowControllerObj();
  const bool onStartWindow = start && shownWindow(start.get()) && parent &&
                             parent->windowController() == static_cast<ui::WindowController*>(start.get());
  dismiss();
  if (onStartWindow) start->close();
}

}  // namespace app
