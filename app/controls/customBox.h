#pragma once
// A box that highlights itself under the pointer and doubles as a clickable focus-type row of the
// status-bar menu.
//
// Promises:
//  - awakeFromNib() adds one tracking area over the bounds with options 641 (it follows the size).
//  - Entering (after the base class's handling): the box named by `currentHoverBox`, when another
//    one, gets the clear fill; this box gets the quaternary label fill and becomes
//    `currentHoverBox`. So at most one box is highlighted, even without an exit event.
//  - Leaving (after the base class's handling): this box's fill becomes clear; `currentHoverBox`
//    is not changed.
//  - A row (`isTableView`) keeps its mouse downs; other boxes pass them on. On a row's mouse up,
//    after the base class's: the running type's row opens the focus abort screen; while another
//    type runs an alert says so and nothing opens; else the focus start screen opens for
//    entry `tagValue` and its "name" ("" when missing or not a text). Only a Boolean true "isOn"
//    counts as on. A `tagValue` outside arrFocusType does nothing.
//  - Main queue only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/box.h"
#include "platform/ui/event.h"

namespace app {

class customBox : public ui::Box {
 public:
  static constexpr uint64_t trackingOptions = 641;
  static constexpr const char* focusAlreadyRunningText =
      "A focus mode is already running. Please abort the running focus mode to start a new one.";

  using ui::Box::Box;
  // Made and woken as a scene makes it.
  static std::shared_ptr<customBox> make(ui::Rect frame = {});

  // The index in arrFocusType of the focus type a menu row shows.
  int64_t tagValue = 0;
  // True for the focus-type rows of the status-bar menu.
  bool isTableView = false;

  void awakeFromNib();
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;

  // What a row's mouse up does for focus type `index` (above), wherever the choice comes from.
  static void chooseFocusRow(int64_t index);

 private:
  void focusRowClicked();
};

}  // namespace app
