/*
 * Builds the reflection screen in code, fills in its texts and feeds a CountDown into the seconds
 * label. A subclass supplies the root name, the text keys and the button's action, and starts the
 * count itself through countDownFrom, as loading or showing the view starts none. loadView creates
 * the labels that the later methods write to without a null check, so the view must be loaded
 * before countDownFrom or showFullTime is called.
 */
#include "app/leaving/count_down_screen.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/abortDoneVc.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "platform/ui/text_role.h"

namespace app {

namespace {

constexpr const char* kMessage =
    "While you wait, reflect on why you\u2019re doing this. If it was because your morning routine was too "
    "ambitious, perhaps scale it back to only be a few minutes long so that it\u2019s easier to do it than "
    "not do "
    "it. If you\u2019re aborting because the app is broken, really sorry!!";
constexpr const char* kPleaseEmail = "Please email";
constexpr const char* kCancelTitle = "I didn\u2019t mean it. Let me do my habits!";

}  // namespace

void countDownScreen::loadView() {
  // The frames below reach past this 480 by 270 root (the mascot's top is at y 410, the labels end
  // at x 580), so its size does not bound them.
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier(rootName_);

  imgViewGif = std::make_shared<ui::ImageView>(ui::Rect(260, 330, 80, 80));
  imgViewGif->setIdentifier("imgViewGif");
  root->addSubview(imgViewGif);

  lblTitle = makeCentredLabel("lblTitle", ui::Rect(20, 284, 560, 40));
  root->addSubview(lblTitle);
  lblSeconds = makeCentredLabel("lblSeconds", ui::Rect(200, 240, 200, 40));
  // Named by its outlet, it would read as body text.
  lblSeconds->textRole = ui::TextRole::timer;
  root->addSubview(lblSeconds);
  lblSubtile = makeCentredLabel("lblSubtile", ui::Rect(20, 180, 560, 54));
  root->addSubview(lblSubtile);
  lblMessage = makeCentredLabel("lblMessage", ui::Rect(20, 92, 560, 84));
  root->addSubview(lblMessage);
  lblPleaseEmail = makeCentredLabel("lblPleaseEmail", ui::Rect(20, 66, 270, 22));
  lblPleaseEmail->setAlignment(ui::TextAlignment::right);
  root->addSubview(lblPleaseEmail);
  // The prompt is right-aligned and ends at x 290, and the address starts at 296 and is
  // left-aligned, so the two read as one line with a small gap.
  lblEmailId = makeCentredLabel("lblEmailId", ui::Rect(296, 66, 284, 22));
  lblEmailId->setAlignment(ui::TextAlignment::left);
  lblEmailId->setSelectable(true);
  root->addSubview(lblEmailId);

  btnCancelAbort = ui::Button::make("");
  btnCancelAbort->setIdentifier("btnCancelAbort");
  // Escape takes back what the count-down guards, as the button does: never a way out itself.
  btnCancelAbort->setKeyEquivalent("\x1b");
  btnCancelAbort->setFrame(ui::Rect(120, 10, 360, 44));
  // The bound member is pure virtual here, so a press runs the subclass's override.
  bindAction(*btnCancelAbort, this, &countDownScreen::btnCancelAbortClicked);
  root->addSubview(btnCancelAbort);

  // Laid out for the display the screen covers (or the quit window, sized from its display).
  layOutOnScreen(*root, ColumnTop::kept);
  setView(std::move(root));
}

// The built-in texts go in first, so that each early return below leaves a complete screen. The
// title is read from the section itself, before the inner object is looked up: a document with
// only a title changes the title and nothing else. A single missing key falls back alone.
void countDownScreen::viewDidLoad() {
  lblEmailId->setStringValue(emailID);
  lblTitle->setStringValue(texts_.title);
  lblSubtile->setStringValue(texts_.subTitle);
  lblMessage->setStringValue(kMessage);
  lblPleaseEmail->setStringValue(kPleaseEmail);
  btnCancelAbort->setTitle(kCancelTitle);
  const nlohmann::json* section = interfaceSection(texts_.section);
  if (!section) return;
  lblTitle->setStringValue(textIn(section, texts_.titleKey).value_or(texts_.title));
  const nlohmann::json* info = objectIn(section, texts_.infoKey);
  if (!info) return;
  lblSubtile->setStringValue(textIn(info, "subTitle").value_or(texts_.subTitle));
  lblMessage->setStringValue(textIn(info, "message").value_or(kMessage));
  lblPleaseEmail->setStringValue(textIn(info, "pleaseEmailText").value_or(kPleaseEmail));
  btnCancelAbort->setTitle(textIn(info, texts_.cancelKey).value_or(kCancelTitle));
}

// A stopped count does not resume when the screen shows again; it needs a new countDownFrom.
void countDownScreen::viewWillDisappear() { countDown.stop(); }

void countDownScreen::viewWillAppear() { showCryingMascot(*imgViewGif); }

void countDownScreen::countDownFrom(int64_t seconds, CountDown::End onEnd) {
  // The label callback holds a bare this. That relies on countDown being a member: its destructor
  // drops the callbacks and raises the generation, so ticks posted earlier find nothing to write
  // to.
  countDown.start(
      seconds,
      [this](int64_t remaining) {
        lblSeconds->setStringValue(durationText(remaining, DurationForm::countDown));
      },
      std::move(onEnd));
}

// Touches the label only; the next tick of a running count overwrites it.
void countDownScreen::showFullTime(int64_t seconds) {
  lblSeconds->setStringValue(durationText(seconds, DurationForm::countDown));
}

}  // namespace app
