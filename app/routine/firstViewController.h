#pragma once
// The routine list and first-run welcome screen (scene "firstViewController"; root view
// "firstViewController").
//
// Promises:
//  - Every appearance prepares the screen for isFirstTime and currentState: the welcome (texts of
//    "welcomeInfo", its intro activity stored in introActivity) or the morning / evening list with
//    its rows "n.   Name" and the start button titled for the first habit.
//  - startTimer(duration) runs the reflection count-down on a worker thread, one tick a second,
//    each tick's label change handed to the main queue. The start button is hidden from the start
//    until the tick that shows 00:00, when it reappears and isTimerGoingOn turns false. A call
//    while a count-down runs changes neither its start nor its length; nothing else stops it.
//  - A routine without habits never shows the start button and its click starts nothing; the
//    welcome, and a list with habits, show it whenever no count-down runs.
//  - While a password is set and the password screen lies over the blocking window, the start
//    button does nothing.
//  - Main queue only, except the tick, which touches only currentTimer and reads totalDuration.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace app {

class firstViewController : public ui::ViewController, public ui::TableViewDataSource {
 public:
  ~firstViewController() override;
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  std::shared_ptr<ui::Constraint> imgViewBottomSpace;
  std::shared_ptr<ui::Constraint> imgViewTopSpace;
  std::shared_ptr<ui::Constraint> imgViewHeight;
  std::shared_ptr<ui::TextField> lbltimer;
  std::shared_ptr<ui::ScrollView> scrollViewHabits;
  std::shared_ptr<ui::TextField> lblBeforeYouStart;
  std::shared_ptr<ui::ImageView> imgView;
  std::shared_ptr<ui::TextField> lblSubTitle;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::Button> btnStartFirstHabit;
  std::shared_ptr<ui::TableView> tblViewHabits;

  bool isFirstTime = false;
  os::TimerRef timer;
  // Written by the tick on the count-down's thread.
  std::atomic<int64_t> currentTimer{0};
  bool isTimerGoingOn = false;
  std::atomic<int64_t> totalDuration{0};

  void startTimer(int64_t duration);
  // The count-down's tick, on its own thread.
  void performTimerCount();
  void btnStartFirstHabitClicked(void* sender = nullptr);

  int numberOfRows(ui::TableView& tableView) override;
  std::shared_ptr<ui::View> viewFor(ui::TableView& tableView, int row) override;
  void selectionDidChange(ui::TableView& tableView) override;
  void tableViewSelectionDidChange(ui::TableView& tableView) { selectionDidChange(tableView); }

 private:
  enum class Shown { none, welcome, morning, evening };
  // Whether the start button has something to start in the mode last prepared.
  bool hasSomethingToStart() const;
  void setStartButtonTitle(const std::string& text);
  void tick(os::Timer& firing);
  Shown shown_ = Shown::none;
};

// "MM:SS" of r mod 3600 (a negative r shows 00:00).
std::string reflectionCountDownText(int64_t remainingSeconds);

}  // namespace app
