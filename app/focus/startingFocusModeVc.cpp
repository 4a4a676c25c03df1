/*
 * Runs the screen on which the length and intention of a focus block are set. loadView builds the
 * views, viewDidLoad gives them their texts, and ResetData prepares them for one focus type, whose
 * index waits in focusIndex until Start is clicked. An edit of a number field goes through
 * focusFieldText, and btnStartFocusClicked applies it once more before it adds up the minutes for
 * FocusBlock::start. The view tree owns the labels, fields and button; the members here are weak
 * and are locked before use.
 */
#include "app/focus/startingFocusModeVc.h"

#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/view_extensions.h"
#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/focus_block.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/host.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace app {

// Skips leading white space, takes one sign, then reads digits up to the first other character.
// With `largest` 59, "7" gives "07", " 5x" gives "05", "-3" gives "59", and "" or "-0" gives "00".
// The result has two digits only as long as `largest` is below 100.
std::string focusFieldText(std::string_view typed, int largest) {
  size_t i = 0;
  while (i < typed.size() && std::isspace(static_cast<unsigned char>(typed[i]))) ++i;
  bool negative = false;
  if (i < typed.size() && (typed[i] == '+' || typed[i] == '-')) negative = typed[i++] == '-';
  // Digits are summed only up to past `largest`, so no length of typing overflows.
  int value = 0;
  // Capping at largest + 1 keeps a number that is too large recognisable as such: with 59, "600"
  // runs 6, 60, 60 and is then cut to 59. Leading zeros cost nothing, so "025" is 25.
  for (; i < typed.size() && std::isdigit(static_cast<unsigned char>(typed[i])); ++i)
    value = std::min(value * 10 + (typed[i] - '0'), largest + 1);
  if (value > largest) value = largest;
  if (negative && value > 0) return std::to_string(largest);
  return (value < 10 ? "0" : "") + std::to_string(value);
}

namespace {

constexpr const char* kUnseenApplications =
    "On this Wayland session only X11 applications are seen in front: native Wayland applications "
    "are not, so this focus block cannot hide them.";
// The intention's box alone, and beside the note above Start.
const ui::Rect kQuestionBox(20, 84, 560, 116);
// Both boxes end at the same top, 84 + 116 = 124 + 76 = 200. The note fills 72 to 116, so the
// shorter box starts 8 above it.
const ui::Rect kQuestionBoxBesideNote(20, 124, 560, 76);

std::shared_ptr<ui::TextField> numberField(const char* identifier, ui::Rect frame) {
  auto field = ui::TextField::field("00");
  field->setIdentifier(identifier);
  field->setFrame(frame);
  field->setAlignment(ui::TextAlignment::center);
  return field;
}

}  // namespace

void startingFocusModeVc::loadView() {
  // The frames below are laid out for kDesignSize, 600 by 404, and not for this first size;
  // centerContent is given kDesignSize for that reason.
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("startingFocusModeVc");

  // Two lines, for a long type name.
  auto heading = makeCentredLabel("lblTitle", ui::Rect(20, 318, 560, 76));
  auto howMuch = makeCentredLabel("lblHowMuchTime", ui::Rect(20, 290, 560, 24));
  auto hours = numberField("textFieldHourValue", ui::Rect(150, 250, 60, 28));
  auto hourCaption = makeLabel("lblHour", ui::Rect(216, 252, 80, 24));
  auto minutes = numberField("textFieldMinutesValue", ui::Rect(304, 250, 60, 28));
  auto minuteCaption = makeLabel("lblMinute", ui::Rect(370, 252, 90, 24));
  auto question = makeLabel("lblQuestion", ui::Rect(20, 208, 560, 24));
  auto scroll = ui::ScrollView::make(kQuestionBox);
  scroll->setIdentifier("scrollViewQuestion");
  textViewQuestion = ui::TextView::make();
  textViewQuestion->setIdentifier("textViewQuestion");
  textViewQuestion->setFrame(ui::Rect(0, 0, 560, 116));
  scroll->setDocumentView(textViewQuestion);
  auto unseen = makeCentredLabel("lblUnseenApplications", ui::Rect(20, 72, 560, 44));
  unseen->setStringValue(kUnseenApplications);
  unseen->setHidden(true);
  auto start = Button::make("Start Focus");
  start->setIdentifier("btnStartFocus");
  start->setFrame(ui::Rect(180, 20, 240, 44));
  bindAction(*start, this, &startingFocusModeVc::btnStartFocusClicked);
  for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
           heading, howMuch, hours, hourCaption, minutes, minuteCaption, question, scroll, unseen, start})
    root->addSubview(v);
  // These weak members stay valid after the locals go only because root now holds the views and
  // setView keeps root.
  scrollViewQuestion_ = scroll;
  lblUnseenApplications = unseen;
  lblTitle = heading;
  lblHowMuchTime = howMuch;
  textFieldHourValue = hours;
  lblHour = hourCaption;
  textFieldMinutesValue = minutes;
  lblMinute = minuteCaption;
  lblQuestion = question;
  btnStartFocus = start;

  centerContent(*root, kDesignSize);
  setView(std::move(root));
}

void startingFocusModeVc::viewDidLoad() {
  // pomodoroVc::viewWillAppear and the Pomodoro offer's gate test this before they ask for the
  // focus window's controller.
  focusModeStartWindowLodded = true;
  auto setText = [](const std::weak_ptr<ui::TextField>& field, const std::string& text) {
    if (auto f = field.lock()) f->setStringValue(text);
  };
  auto start = btnStartFocus.lock();
  if (start) start->setTitle("Start Focus");
  setText(lblHowMuchTime, "How much time to focus for:");
  setText(lblHour, "hours");
  setText(lblMinute, "minutes");
  setText(lblQuestion, "What do you plan to achieve during this focus block?");

  for (const auto& field : {textFieldHourValue.lock(), textFieldMinutesValue.lock()}) {
    if (!field) continue;
    field->onTextChange = weakly(this, &startingFocusModeVc::controlTextDidChange);
  }

  const nlohmann::json* texts = objectIn(interfaceSection("focusInfo"), "startingFocusModeInfo");
  // The built-in texts are already in place, so a section or a single text that is absent leaves
  // them standing.
  if (!texts) return;
  // Kept as a pattern and not shown yet: ResetData puts the type's name into it and sets the
  // heading.
  if (auto t = textIn(texts, "title")) titleText = *t;
  if (auto t = textIn(texts, "questionText")) setText(lblQuestion, *t);
  if (auto t = textIn(texts, "buttonStartFocusText"); t && start) start->setTitle(*t);
  if (auto t = textIn(texts, "howMuchTimeText")) setText(lblHowMuchTime, *t);
  if (auto t = textIn(texts, "hoursText")) setText(lblHour, *t);
  if (auto t = textIn(texts, "minutesText")) setText(lblMinute, *t);
}

void startingFocusModeVc::viewWillAppear() {
  // Clears the intention only; the time fields, the button and the heading are set by ResetData.
  if (textViewQuestion) textViewQuestion->setString("");
}

void startingFocusModeVc::ResetData(int64_t focusModeIndex, const std::string& focusTypeName) {
  if (isPomodoroWindowLodded) {
    auto pomodoro = pomodoroWindowControllerObj();
    if (ui::Window* window = pomodoro ? pomodoro->window() : nullptr; window && window->isVisible())
      window->close();
  }
  focusType = focusTypeName;
  focusIndex = focusModeIndex;
  // view() is called ahead of the locks below because loadView is what fills the weak outlets.
  if (ui::Window* window = view()->window()) {
    window->setContentSize(kDesignSize);
    window->center();
  }
  if (auto hours = textFieldHourValue.lock()) hours->setStringValue("00");
  if (auto minutes = textFieldMinutesValue.lock()) minutes->setStringValue("20");
  // An earlier edit down to "00" and "00" may have left the button disabled.
  if (auto start = btnStartFocus.lock()) start->setEnabled(true);
  if (auto heading = lblTitle.lock())
    heading->setStringValue(replacingOccurrences(titleText, "<FOCUSTYPE>", focusTypeName));
  // Said once a run: a block cannot hide what the workspace never sees in front.
  const bool tell = !unseenApplicationsSaid && !os::Host::current().workspace().seesEveryApplication();
  unseenApplicationsSaid = unseenApplicationsSaid || tell;
  if (auto note = lblUnseenApplications.lock()) note->setHidden(!tell);
  // Set on every call, so that a showing after the one with the note gets its full height of 116
  // back from 76. The text view has a frame of its own inside the scroll view and has to be
  // resized with it.
  const ui::Rect box = tell ? kQuestionBoxBesideNote : kQuestionBox;
  if (auto scroll = scrollViewQuestion_.lock()) scroll->setFrame(box);
  if (textViewQuestion) textViewQuestion->setFrame(ui::Rect(0, 0, box.width(), box.height()));
  // An index that is negative or past the end of the list counts as not the default type, and is
  // never used to read the list.
  const bool isDefault = focusModeIndex >= 0 && static_cast<size_t>(focusModeIndex) < arrFocusType.size() &&
                         arrFocusType[static_cast<size_t>(focusModeIndex)].builtInDefault();
  if (isDefault) showDiscourageFocusView();
}

void startingFocusModeVc::showDiscourageFocusView() {
  auto sheet = getDiscourageDefaultFocusVcObject();
  if (!sheet) return;
  presentAsSheet(sheet);
  sheet->resetData();
}

void startingFocusModeVc::controlTextDidChange(ui::TextField& object) {
  auto hours = textFieldHourValue.lock();
  auto minutes = textFieldMinutesValue.lock();
  if (&object != hours.get() && &object != minutes.get()) return;
  // The text is rewritten on each change, so typing 5 after "02" leaves "025", which becomes "25"
  // at once.
  object.setStringValue(
      focusFieldText(object.stringValue(), &object == hours.get() ? kMostHours : kMostMinutes));
  // Comparing with "00" is enough because focusFieldText writes zero in no other way.
  if (auto start = btnStartFocus.lock())
    start->setEnabled(hours->stringValue() != "00" || minutes->stringValue() != "00");
}

void startingFocusModeVc::btnStartFocusClicked(void*) {
  auto hours = textFieldHourValue.lock();
  auto minutes = textFieldMinutesValue.lock();
  // focusFieldText returns digits only, so stoll has a number to read, and it reads "08" as
  // decimal. "01" and "30" give 1 * 60 + 30 = 90; the most is 12 * 60 + 59 = 779. A field that is
  // gone counts as 0.
  const int64_t total = (hours ? std::stoll(focusFieldText(hours->stringValue(), kMostHours)) : 0) * 60 +
                        (minutes ? std::stoll(focusFieldText(minutes->stringValue(), kMostMinutes)) : 0);
  focusBlock().start(focusIndex, total, textViewQuestion ? textViewQuestion->string() : "",
                     FocusStartPath::startScreen);
  if (ui::Window* window = view()->window()) window->close();
}

}  // namespace app
