#pragma once
// The routine list and first-run welcome screen (scene "firstViewController"; root view
// "firstViewController").
//
// Promises:
//  - Every appearance prepares the screen for isFirstTime and currentState: the welcome (texts of
//    "welcomeInfo", its intro activity stored in introActivity) or the morning / evening list with
//    its rows "n.   Name" and the start button titled for the first habit.
//  - startTimer(duration) runs the reflection count-down (count_down.h), one tick a second. The
//    start button is hidden from the start
//    until the tick that shows 00:00, when it reappears and isTimerGoingOn turns false. A call
//    while a count-down runs changes neither its start nor its length; nothing else stops it.
//  - A routine without habits never shows the start button and its click starts nothing; the
//    welcome, and a list with habits, show it whenever no count-down runs.
//  - While a password is set and the password screen lies over the blocking window, the start
//    button does nothing.
//  - Main queue only.
#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/count_down.h"
#include "platform/os/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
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
  bool isTimerGoingOn = false;
  CountDown countDown{"reflectionCountDown"};

  void startTimer(int64_t duration);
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
  Shown shown_ = Shown::none;
};

}  // namespace app
