/*
 * Highlights the box under the pointer and lets a menu row choose a focus type. The enter handler
 * shares currentHoverBox between boxes, so a new one can clear the one before. A row's mouseUp()
 * hands tagValue to chooseFocusRow(), which opens the abort screen, shows an alert or opens the
 * start screen.
 */
#include "app/controls/customBox.h"

#include "app/shared/controllers.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "platform/ui/alert.h"
#include "platform/ui/color.h"

namespace app {

std::shared_ptr<customBox> customBox::make(ui::Rect frame) {
  auto box = std::make_shared<customBox>(frame);
  box->awakeFromNib();
  return box;
}

void customBox::awakeFromNib() { addTrackingArea(trackingOptions, bounds()); }

void customBox::mouseEntered(const ui::Event& e) {
  // Not owned by a std::shared_ptr: highlighted, but not remembered.
  auto self = std::static_pointer_cast<customBox>(weakSelf().lock());
  ui::Box::mouseEntered(e);
  // lock() gives null when the earlier box is already gone, and then there is nothing to clear.
  if (auto previous = currentHoverBox.lock(); previous && previous != self)
    previous->setFillColor(ui::Color::clear());
  setFillColor(ui::Color::quaternaryLabel());
  if (self) currentHoverBox = self;
}

void customBox::mouseExited(const ui::Event& e) {
  auto keep = weakSelf().lock();
  ui::Box::mouseExited(e);
  setFillColor(ui::Color::clear());
}

void customBox::mouseDown(const ui::Event& e) {
  if (!isTableView) ui::Box::mouseDown(e);
}

void customBox::mouseUp(const ui::Event& e) {
  // Keeps the box alive through the base class's handling, since isTableView and tagValue are read
  // after it.
  auto keep = weakSelf().lock();
  ui::Box::mouseUp(e);
  if (isTableView) focusRowClicked();
}

void customBox::focusRowClicked() { chooseFocusRow(tagValue); }

void customBox::chooseFocusRow(int64_t row) {
  // The list may have shrunk since the menu drew this row.
  if (row < 0 || static_cast<uint64_t>(row) >= arrFocusType.size()) return;
  const auto index = static_cast<size_t>(row);
  // Checked before isFocusModeOn(), or the running type's own row would show the alert instead of
  // the abort screen.
  if (arrFocusType[index].on()) {
    showAbortingFocusModeVc();
    return;
  }
  if (isFocusModeOn()) {
    auto alert = std::make_shared<ui::Alert>();
    alert->messageText =
        interfaceText("focusInfo", "focusAlreadyRunningText").value_or(customBox::focusAlreadyRunningText);
    alert->runModal();
    return;
  }
  showStartingFocusMode(row, arrFocusType[index].name.value_or(""));
}

}  // namespace app
