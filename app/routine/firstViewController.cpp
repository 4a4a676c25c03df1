/*
 * Shows the screen before a routine or the first-run welcome: a title, an image, the habit list
 * and a start button. loadView builds the widgets once, and viewWillAppear fills them for the mode
 * that isFirstTime and currentState name, noting it in shown_. startTimer puts a count-down in the
 * button's place and gives the button back at zero if there is something to start. The button
 * hands over to the main controller, which starts the breathing or the first habit.
 */
#include "app/routine/firstViewController.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/bind_action.h"
#include "app/controls/password_gate.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/routine/ViewController.h"
#include "app/routine/habit_progress.h"
#include "app/routine/tblCellHabits.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "platform/ui/image.h"

namespace app {

namespace {

// The prototype is registered and the cells are requested under this same identifier; the two must
// agree.
constexpr const char* kCellIdentifier = "tblCellHabits";

const char* kBeforeYouBeginText =
    "Before you begin, take 30 seconds to visualise yourself performing each of the habits. This sounds "
    "kooky "
    "but research indicates that doing a mental rehearsal like this increases the likelihood of you "
    "completing "
    "the habits and makes the habits more sticky so that even if you don't have access to your computer/this "
    "app, you'll still do all the habits";
const char* kBeforeYouStartText =
    "Before you start, take a few moments to reflect on why you want to do these habits. Then visualise "
    "yourself beginning the habit sequence. Mentally walk through any of the habits that are going to be "
    "harder. This process will help reduce \"limbic friction\", i.e. prime your brain to do the habits no "
    "matter what, even if you don't have the app available.";

// The first entry of "introActivities", or the built-in one minute of "mindful breathing".
habit introActivityFrom(const nlohmann::json* welcome) {
  // These defaults hold on each return path: an introduction logs no quantity and opens no
  // applications or addresses.
  habit h;
  h.logQuantity = false;
  h.openSpecificApps = false;
  h.allowUrls = std::vector<std::string>{};
  h.allowApps = std::vector<std::string>{};
  const nlohmann::json* list = objectListIn(welcome, "introActivities");
  // A missing list and an empty one differ: without a list the built-in minute is used, while an
  // empty list gives a nameless activity of 0 seconds.
  if (!list) {
    h.name = "mindful breathing";
    h.durationSeconds = 60;
    return h;
  }
  h.name = "";
  h.durationSeconds = 0;
  if (list->empty()) return h;
  const nlohmann::json& first = list->front();
  if (auto name = textIn(&first, "name")) h.name = *name;
  // An unreadable duration leaves the 0 set above, not the built-in 60.
  if (auto duration = durationValue(first, "durationSeconds", DurationUnit::seconds, h.name.value_or("")))
    h.durationSeconds = *duration;
  auto videos = first.find("videoUrl");
  // All or nothing: one entry that is not a string drops the whole video list, which also keeps
  // get<std::string>() from throwing.
  if (videos != first.end() && videos->is_array() &&
      std::all_of(videos->begin(), videos->end(), [](const nlohmann::json& e) { return e.is_string(); }))
    for (const auto& v : *videos) h.urlsArray.push_back(v.get<std::string>());
  return h;
}

// Any state but the morning one gives the evening list, so callers that need to tell "neither"
// apart must check currentState themselves. It returns a reference to the program's list, not a
// copy.
const std::vector<habit>& listedRoutine() {
  return currentState == CURRENTSTATE::_MORNING_HABIT_ ? arrAllMorningHabits : arrAllEveningHabits;
}

}  // namespace

firstViewController::~firstViewController() {
  // The table was given a bare pointer to this controller and is shared, so it may outlive it;
  // clearing the source keeps it from calling a destroyed object. The table is null when the view
  // was never loaded.
  if (tblViewHabits) tblViewHabits->setDataSource(nullptr);
}

void firstViewController::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("firstViewController");

  imgView = std::make_shared<ui::ImageView>(ui::Rect(190, 70, 100, 160));
  imgView->setIdentifier("imgView");
  root->addSubview(imgView);

  lblTitle = ui::TextField::label("");
  lblTitle->setIdentifier("lblTitle");
  lblTitle->setFrame(ui::Rect(20, 180, 440, 40));
  root->addSubview(lblTitle);

  lblSubTitle = ui::TextField::label("Let's begin with a short activity to get you started.");
  lblSubTitle->setIdentifier("lblSubTitle");
  lblSubTitle->setFrame(ui::Rect(20, 140, 440, 40));
  root->addSubview(lblSubTitle);

  lblBeforeYouStart = ui::TextField::label("");
  lblBeforeYouStart->setIdentifier("lblBeforeYouStart");
  lblBeforeYouStart->setFrame(ui::Rect(20, 140, 440, 40));
  root->addSubview(lblBeforeYouStart);

  scrollViewHabits = ui::ScrollView::make(ui::Rect(20, 60, 440, 80));
  scrollViewHabits->setIdentifier("scrollViewHabits");
  root->addSubview(scrollViewHabits);
  tblViewHabits = std::make_shared<ui::TableView>(ui::Rect(0, 0, 440, 80));
  tblViewHabits->setIdentifier("tblViewHabits");
  // The table makes its rows from this factory, which is why viewFor() can cast what makeView()
  // returns to tblCellHabits.
  tblViewHabits->registerPrototype(kCellIdentifier, [] { return tblCellHabits::make(); });
  tblViewHabits->setDataSource(this);
  scrollViewHabits->setDocumentView(tblViewHabits);

  btnStartFirstHabit = ui::Button::make("Start");
  btnStartFirstHabit->setIdentifier("btnStartFirstHabit");
  btnStartFirstHabit->setFrame(ui::Rect(140, 10, 200, 40));
  bindAction(*btnStartFirstHabit, this, &firstViewController::btnStartFirstHabitClicked);
  root->addSubview(btnStartFirstHabit);

  lbltimer = ui::TextField::label("");
  lbltimer->setIdentifier("lbltimer");
  lbltimer->setFrame(ui::Rect(190, 10, 100, 40));
  // The label shares the bottom of the screen with the start button and shows only during a
  // count-down.
  lbltimer->setHidden(true);
  root->addSubview(lbltimer);

  // Needs the finished set of subviews, and gives the column that the image's constraints below
  // attach to.
  std::shared_ptr<ScreenColumn> content = layOutOnScreen(*root);

  // The image's spacings and height are what each mode changes; the column places the image
  // above the title at the height the mode asks.
  imgViewTopSpace =
      ui::Constraint::make(*content, ui::LayoutAttribute::top, imgView.get(), ui::LayoutAttribute::top, 35);
  imgViewBottomSpace = ui::Constraint::make(*imgView, ui::LayoutAttribute::bottom, lblTitle.get(),
                                            ui::LayoutAttribute::top, 5);
  imgViewHeight = ui::Constraint::constantSize(*imgView, ui::LayoutAttribute::height, 40);
  imgViewTopSpace->identifier = "imgViewTopSpace";
  imgViewBottomSpace->identifier = "imgViewBottomSpace";
  imgViewHeight->identifier = "imgViewHeight";
  // The lambda shares the constraint and reads its constant when asked, so a later
  // setConstant(160) or setConstant(40) changes the column's height too; a copied number would
  // stay at 40.
  content->setPreferredHeight(*imgView, [height = imgViewHeight] { return height->constant(); });

  setView(std::move(root));
}

void firstViewController::viewDidLoad() { btnStartFirstHabit->wraps = true; }

// The tooltip repeats the title, so a long habit name can still be read in full when the button
// cuts it.
void firstViewController::setStartButtonTitle(const std::string& text) {
  btnStartFirstHabit->setTitle(text);
  btnStartFirstHabit->setToolTip(text);
}

void firstViewController::viewWillAppear() {
  // A count-down still running shows the label again at its next tick.
  lbltimer->setHidden(true);
  const nlohmann::json* activityInfo = interfaceSection("activityInfo");

  // The first run wins over currentState, whatever routine that names, and the button's action
  // tests in the same order.
  if (isFirstTime) {
    shown_ = Shown::welcome;
    lblBeforeYouStart->setHidden(true);
    imgView->setImage(ui::Image::named("icon 130"));
    imgView->setAnimates(false);
    // Each mode sets the image, its animation and all three constraints, because the widgets are
    // kept between showings and would otherwise carry over the previous mode's values.
    imgViewHeight->setConstant(160);
    imgViewTopSpace->setConstant(35);
    imgViewBottomSpace->setConstant(5);
    lblSubTitle->setHidden(false);
    tblViewHabits->setHidden(true);
    scrollViewHabits->setHidden(true);
    const nlohmann::json* welcome = interfaceSection("welcomeInfo");
    lblTitle->setStringValue(textIn(welcome, "welcomeMessageHeading").value_or("Welcome to Quorvel"));
    // Without a text in the interface data the label keeps what it had, at first the sentence from
    // loadView.
    if (auto intro = textIn(welcome, "welcomeMessageIntro")) lblSubTitle->setStringValue(*intro);
    habit activity = introActivityFrom(welcome);
    setStartButtonTitle(
        getstartActivityButtonText(activity.durationSeconds.value_or(0), activity.name.value_or("")));
    // Moved only after the title was made from it; `activity` must not be read below this line.
    introActivity = std::move(activity);
    // The welcome has no count-down to wait for.
    if (!isTimerGoingOn) btnStartFirstHabit->setHidden(false);
    return;
  }

  const bool evening = currentState == CURRENTSTATE::_EVENING_HABIT_;
  if (!evening && currentState != CURRENTSTATE::_MORNING_HABIT_) {
    // Neither routine is current: the widgets stay as they were, and hasSomethingToStart() falls
    // back on listedRoutine().
    shown_ = Shown::none;
    return;
  }
  shown_ = evening ? Shown::evening : Shown::morning;
  // The evening and the morning have their own key and their own built-in text, which stands in
  // when the interface data has none.
  lblBeforeYouStart->setStringValue(
      textIn(activityInfo, evening ? "beforeYouStartText" : "beforeYouBeginText")
          .value_or(evening ? kBeforeYouStartText : kBeforeYouBeginText));
  lblBeforeYouStart->setHidden(false);
  // The animated image is for mornings without reduced motion. Evenings and reduced motion share
  // the other branch, which clears the image and shrinks its place from 160 to 40.
  if (!evening && !kIsReducedMotion) {
    imgViewHeight->setConstant(160);
    imgViewTopSpace->setConstant(15);
    imgViewBottomSpace->setConstant(0);
    imgView->setImage(ui::Image::named("Waking up _ SMall", true));
    imgView->setAnimates(true);
  } else {
    imgView->setImage(std::nullopt);
    imgView->setAnimates(false);
    imgViewHeight->setConstant(40);
    imgViewTopSpace->setConstant(35);
    imgViewBottomSpace->setConstant(5);
  }
  lblTitle->setStringValue(evening ? startEveningHabitTitleText : startMorningHabitTitleText);
  const std::vector<habit>& habits = evening ? arrAllEveningHabits : arrAllMorningHabits;
  if (!habits.empty()) {
    const habit& first = habits.front();
    // The title names the first habit only, as that is the one the button starts.
    setStartButtonTitle(
        getstartActivityButtonText(first.durationSeconds.value_or(0), first.name.value_or("")));
    // Hidden only by an earlier empty list; a running count-down keeps it hidden.
    if (!isTimerGoingOn) btnStartFirstHabit->setHidden(false);
  } else {
    // Nothing to start: no button that would start a habit that does not exist.
    btnStartFirstHabit->setHidden(true);
  }
  tblViewHabits->setHidden(false);
  scrollViewHabits->setHidden(false);
  // The rows are read from the program's lists on demand, so a list changed since the last showing
  // needs this reload.
  tblViewHabits->reloadData();
  lblSubTitle->setHidden(true);
}

// Goes by the mode last set up, not by currentState, which may have moved on during the
// count-down. The lists are read afresh, so a routine emptied meanwhile gives false.
bool firstViewController::hasSomethingToStart() const {
  switch (shown_) {
    case Shown::welcome:
      return true;
    case Shown::morning:
      return !arrAllMorningHabits.empty();
    case Shown::evening:
      return !arrAllEveningHabits.empty();
    case Shown::none:
      break;
  }
  return !listedRoutine().empty();
}

void firstViewController::startTimer(int64_t duration) {
  (void)view();
  btnStartFirstHabit->setHidden(true);
  lbltimer->setHidden(false);
  // A second call with another duration is ignored: after startTimer(30), a startTimer(60) ten
  // seconds later still ends after the first 30.
  if (isTimerGoingOn) return;  // the running count-down keeps its start and length
  // Set before the start, so that viewWillAppear leaves the button hidden if the screen appears
  // again during the count.
  isTimerGoingOn = true;
  countDown.start(
      duration,
      [this](int64_t remaining) {
        // Repeated at each tick because viewWillAppear hides the label, and the screen may have
        // appeared again since the last one.
        lbltimer->setHidden(false);
        lbltimer->setStringValue(durationText(remaining, DurationForm::countDown));
      },
      [this] {
        // Asked at the end of the count and not at its start, since the habits may have changed
        // meanwhile; with none the button stays hidden.
        btnStartFirstHabit->setHidden(!hasSomethingToStart());
        lbltimer->setHidden(true);
        // Until this is cleared, startTimer starts no new count and viewWillAppear does not show
        // the button.
        isTimerGoingOn = false;
      });
}

void firstViewController::btnStartFirstHabitClicked(void*) {
  auto main = mainViewControllerObj();
  if (!main) return;
  // A click does nothing while the password gate lies over the window, so a routine cannot start
  // beneath it.
  if (passwordGateCovers(*main)) return;
  if (isFirstTime) {
    main->startBreathing();
  } else if (currentState == CURRENTSTATE::_MORNING_HABIT_) {
    // The list is tested again at the click, because it may have been emptied after the button was
    // shown.
    if (!arrAllMorningHabits.empty()) main->startFirstMorningHabit();
  } else if (!arrAllEveningHabits.empty()) {
    main->startFirstEveningHabit();
  }
}

// Count and cells both come from listedRoutine(), so a change of currentState needs a reload
// before the table's rows match again.
int firstViewController::numberOfRows(ui::TableView&) { return static_cast<int>(listedRoutine().size()); }

std::shared_ptr<ui::View> firstViewController::viewFor(ui::TableView& tableView, int row) {
  auto cell = std::dynamic_pointer_cast<tblCellHabits>(tableView.makeView(kCellIdentifier));
  const std::vector<habit>& habits = listedRoutine();
  // A row beyond the current list, asked for after the list shrank, gets a blank cell instead of
  // an out-of-range read.
  if (!cell || row < 0 || row >= static_cast<int>(habits.size()))
    return std::make_shared<ui::TableCellView>();
  // Passes the zero-based row on as it is; the first habit has row 0.
  cell->lblTitle->setStringValue(habitRowText(row, habits[static_cast<size_t>(row)].name.value_or("")));
  return cell;
}

// Selecting a row starts nothing; habits start through the button.
void firstViewController::selectionDidChange(ui::TableView&) {}

}  // namespace app
