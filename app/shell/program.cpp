/*
 * Lets a host start the program and steer it from outside its windows. Row requests go through one
 * optional list: while it holds a value they are queued, and menuRowsReady() takes it away and
 * plays them back through chooseMenuRow(). resetState puts an empty list back, so requests queue
 * again. The remaining calls have no effect without a running application.
 */
#include "app/shell/program.h"

#include <memory>
#include <optional>
#include <vector>

#include "app/controls/customBox.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/menuViewController.h"
#include "platform/ui/backend.h"

namespace app {

namespace {

// Until start-up is over, the rows asked for; nullopt after.
std::optional<std::vector<MenuRow>>& waitingRows() {
  // An empty list and nullopt differ: the first means still starting, the second that rows act at
  // once.
  static std::optional<std::vector<MenuRow>> rows = std::vector<MenuRow>{};
  return rows;
}

}  // namespace

ui::Program quorvelProgram() {
  ui::Program p;
  p.resetState = [] {
    resetProgramState();
    waitingRows() = std::vector<MenuRow>{};
  };
  p.makeDelegate = [] { return std::make_shared<AppDelegate>(); };
  return p;
}

void answerSecondStart() {
  if (!ui::Application::isRunning()) return;
  auto* delegate = dynamic_cast<AppDelegate*>(ui::Application::shared().delegate());
  if (!delegate) return;
  if (!isAppEnable && !ui::backend().statusItemsShow())
    delegate->menuItem_Reactivate();
  else
    delegate->menuItem_Preferences();
}

bool relaunch() {
  if (!ui::Application::isRunning() || !appdelegate()) return false;
  appdelegate()->quitAndRestartApp();
  return true;
}

void chooseMenuRow(MenuRow row) {
  // Tested before isRunning(), so a row asked for before the application runs is kept, not
  // dropped.
  if (waitingRows()) {
    waitingRows()->push_back(row);
    return;
  }
  if (!ui::Application::isRunning() || !appdelegate()) return;
  // The status button opens no menu while the sheet discouraging the default type shows.
  if (isDiscourageDefaultFocusVcVisible) return;
  auto menu = menuViewControllerObj();
  if (!menu) return;
  switch (row) {
    case MenuRow::startFocus:
      customBox::chooseFocusRow(0);
      break;
    case MenuRow::preferences:
      menu->btnPreferencesClicked();
      break;
    case MenuRow::exportStatistics:
      menu->btnExportStatisticsClicked();
      break;
    case MenuRow::quit:
      menu->btnQuitClicked();
      break;
    case MenuRow::reactivate:
      if (!isAppEnable) menu->btnReactivateClicked();
      break;
  }
}

void menuRowsReady() {
  // The swap leaves nullopt behind before the loop starts. Otherwise chooseMenuRow() would queue
  // each row again instead of acting on it. A second call finds nothing to do.
  std::optional<std::vector<MenuRow>> rows;
  rows.swap(waitingRows());
  if (rows)
    for (MenuRow row : *rows) chooseMenuRow(row);
}

std::optional<std::pair<std::string_view, std::string_view>> screenState() {
  if (!ui::Application::isRunning()) return std::nullopt;
  return std::make_pair(std::string_view(caseName(currentState)), std::string_view(caseName(currentAction)));
}

}  // namespace app
