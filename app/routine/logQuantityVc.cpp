/*
 * Asks how much of an activity was done and writes the answer as one statistics row. resetData has
 * to run before each showing, because it stores the name, duration, question and state that
 * recordRow later writes. Edits are normalised by quantityFieldText before OK can use them. Being
 * attached to a superview is what marks the screen as showing: both writing paths check it and
 * recordRow ends it, so one showing gives at most one row.
 */
#include "app/routine/logQuantityVc.h"

#include <cctype>
#include <memory>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/routine/finished_step.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/local_time_text.h"
#include "app/shared/statistics.h"
#include "app/shared/text_utils.h"

namespace app {

// Reads like a lenient integer parser: blanks, one optional sign, zeros, then digits up to the
// first other character. "  +007abc" gives "7", "-12" stays "-12", and "--5" gives "0" because the
// second minus stops the scan.
std::string quantityFieldText(std::string_view typed) {
  size_t i = 0;
  while (i < typed.size() && std::isspace(static_cast<unsigned char>(typed[i]))) ++i;
  bool negative = false;
  if (i < typed.size() && (typed[i] == '+' || typed[i] == '-')) negative = typed[i++] == '-';
  while (i < typed.size() && typed[i] == '0') ++i;
  std::string digits;
  for (; i < typed.size() && std::isdigit(static_cast<unsigned char>(typed[i])); ++i) digits += typed[i];
  // Leading zeros were skipped above, so "000" and "-0" also end here, and the sign is dropped
  // with them.
  if (digits.empty()) return "0";
  // Digits are kept as text, so no count overflows on its way to "9999".
  std::string text = (negative ? "-" : "") + digits;
  // The minus sign counts towards the length: "-999" stays as it is, while "-1234" has five
  // characters and becomes "9999".
  return text.size() >= 5 ? "9999" : text;
}

void logQuantityVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("logQuantityVc");
  root->setBackgroundColor(ui::Color::named(ui::Color::Name::windowBackground));

  lblTitle = ui::TextField::label("Log Quantity of activity");
  lblTitle->setIdentifier("lblTitle");
  lblTitle->setFrame(ui::Rect(40, 200, 400, 30));
  lblTitle->setAlignment(ui::TextAlignment::center);
  root->addSubview(lblTitle);

  lblSubTitle = ui::TextField::label("");
  lblSubTitle->setIdentifier("lblSubTitle");
  lblSubTitle->setFrame(ui::Rect(40, 160, 400, 30));
  lblSubTitle->setAlignment(ui::TextAlignment::center);
  root->addSubview(lblSubTitle);

  textFieldCount = ui::TextField::field("");
  textFieldCount->setIdentifier("textFieldCount");
  textFieldCount->setFrame(ui::Rect(190, 110, 100, 30));
  textFieldCount->setAlignment(ui::TextAlignment::center);
  root->addSubview(textFieldCount);

  btnCancel = cursorButton::make("Cancel");
  btnCancel->setIdentifier("btnCancel");
  // "\x1b" is the Escape character, so that key cancels.
  btnCancel->setKeyEquivalent("\x1b");
  btnCancel->setFrame(ui::Rect(130, 40, 100, 32));
  root->addSubview(btnCancel);

  btnOk = cursorButton::make("OK");
  btnOk->setIdentifier("btnOk");
  btnOk->setFrame(ui::Rect(250, 40, 100, 32));
  root->addSubview(btnOk);

  bindAction(*btnOk, this, &logQuantityVc::btnOkClicked);
  bindAction(*btnCancel, this, &logQuantityVc::btnCancelClicked);

  layOutOnScreen(*root);
  setView(std::move(root));
}

void logQuantityVc::viewDidLoad() {
  textFieldCount->onTextChange = weakly(this, &logQuantityVc::controlTextDidChange);
  lblTitle->setStringValue("Log Quantity of activity");
  btnOk->setTitle("OK");
  btnCancel->setTitle("Cancel");
  // A text missing from the section leaves the built-in one set just above.
  if (auto t = interfaceText("logQuantityInfo", "buttonCancelText")) btnCancel->setTitle(*t);
  if (auto t = interfaceText("logQuantityInfo", "buttonOkText")) btnOk->setTitle(*t);
  if (auto t = interfaceText("logQuantityInfo", "title")) lblTitle->setStringValue(*t);
}

// The view is requested first because the field, labels and buttons used below exist only once
// loadView has made them.
void logQuantityVc::resetData(const std::string& activityName, const std::string& durationText,
                              const std::optional<std::string>& question, CURRENTSTATE state) {
  (void)view();
  lCurrentState = state;
  name = activityName;
  durationInSeconds = durationText;
  textFieldCount->setStringValue("");
  // The placeholder stays in the stored question, so the row carries "How many <activity> did you
  // do?" while the label reads, for "push-ups", "How many push-ups did you do?".
  logQuantityQuestion = question && !question->empty() ? *question : kDefaultQuantityQuestion;
  lblSubTitle->setStringValue(replacingOccurrences(logQuantityQuestion, "<activity>", name));
  textFieldCount->selectText();
  textFieldCount->setSelectedRange(ui::TextRange{0, 0});
  btnOk->setEnabled(false);
}

void logQuantityVc::controlTextDidChange(ui::TextField& object) {
  if (&object != textFieldCount.get()) return;
  object.setStringValue(quantityFieldText(object.stringValue()));
  // quantityFieldText never returns an empty text, so even an edit that clears the field leaves
  // "0" and enables OK.
  btnOk->setEnabled(!object.stringValue().empty());
}

void logQuantityVc::btnOkClicked(void*) {
  // Only the showing screen with a count writes, so a repeated OK never gives a second row.
  if (!isViewLoaded() || !view()->superview() || textFieldCount->stringValue().empty()) return;
  recordRow(textFieldCount->stringValue());
}

// Does nothing unless the screen is showing, so hideBlockingWindow can call it without checking
// first.
void logQuantityVc::recordUnanswered() {
  if (!isViewLoaded() || !view()->superview()) return;
  addLog("The quantity of " + name + " was not answered; its row is written without it.");
  recordRow("");
}

void logQuantityVc::recordRow(const std::string& quantity) {
  // The log type comes from the state kept by resetData, not from the shared current one, which
  // may have moved on by the time the answer arrives.
  addEntryInCsv({.logType = logTypeOf(lCurrentState),
                 .activity = name,
                 .durationInSeconds = durationInSeconds,
                 .quantityQuestion = logQuantityQuestion,
                 .quantityLogged = quantity,
                 .startTime = stepStartTimeText()});
  view()->removeFromSuperview();
}

// No row is written here, and the loaded check keeps a cancel from creating the view merely to
// remove it.
void logQuantityVc::btnCancelClicked(void*) {
  if (isViewLoaded()) view()->removeFromSuperview();
}

}  // namespace app
