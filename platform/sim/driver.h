#pragma once
// A user at the simulated machine, shared by the test harness and quorvel-sim: finds controls by
// identifier or title, clicks, types, presses keys, clicks the status item, and describes the
// visible windows as JSON.
//
// Promises:
//  - Input is delivered as one main-context item between main-queue items
//    (VirtualExecutor::runInMain), after which the machine runs until idle at the same instant.
//  - Every action returns "" when done, else the reason it could not be done; nothing is
//    delivered then.
//  - Finding a control: the visible, enabled control in a visible window whose identifier is the
//    name, else whose title (display text) is the name, else an enabled item of an open menu with
//    that title; windows front to back, each window's views depth first.
//  - A click on a name no control or menu item has presses a visible on/off switch of that
//    identifier: its mouse down and up at its centre.
//  - A click is a left mouse down and up at the control's centre, and reaches only what a person
//    could click there: a control whose window holds a sheet, lies under a window stacked in front
//    (alerts, panels and sheets above the rest, then by level), or has another view over its
//    centre is not clicked, nor any window's control while an alert or panel that is no sheet
//    waits; the step answers with what covers it. Typing and choosing need the same. A control
//    that takes the keyboard focus takes it with the click. A window that holds a sheet does not
//    close.
//  - Keys no monitor and no key equivalent took go to the key window's focus as on the desktop:
//    Tab and Shift-Tab move it among the views that take it, Space presses a focused button.
//  - While an alert or panel that is no sheet waits for an answer, the keys are its own, as the
//    desktop gives them to the dialog and to no window it blocks: a panel (the desktop's file
//    dialog) keeps every key from the program; an alert gets them while it is the key window
//    (the program's monitors, then its key equivalents); a key for another window goes nowhere.
//  - As on the real system, clicking (or typing into) a window of the program while another
//    application is in front brings the program to the front first (the front application
//    changes, did-activate is posted), unless the window is a non-activating panel. A status-item
//    click does not.
//  - A key press whose code and modifiers match a registered hot key goes to the hot key (the
//    system takes it before any application); else it goes to the program when it is in front,
//    and otherwise nowhere (an error: the keys would go to another application).
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/web_pages.h"

namespace ui {
class Control;
class Event;
class View;
class WebView;
class Window;
}  // namespace ui

namespace sim {

class SimHost;

class Driver {
 public:
  explicit Driver(SimHost& host) : host_(host) {}

  std::string click(const std::string& name);
  std::string clickView(ui::View& view);
  // Replaces the text of the editable text field with this identifier, as typing does.
  std::string type(const std::string& identifier, const std::string& text);
  // The person picks the item titled `title` in the visible, enabled pop-up button `identifier`;
  // its action runs as for a click on the item.
  std::string choose(const std::string& identifier, const std::string& title);
  // A key down and up with these modifier flags (ui::ModifierFlags) held, to the key window.
  std::string key(uint16_t keyCode, uint64_t modifierFlags = 0);
  // A left click on the status item's button.
  std::string statusItemClick();
  // A click on the close button of the front visible window named `name` (as the transcript names
  // windows) or showing a view of that identifier as its content: a user's close, which asks
  // windowShouldClose. Refused when no such window is visible or it has no close button.
  std::string close(const std::string& name);
  // A termination request from outside the program (a log-out); the delegate may refuse it.
  std::string requestTermination();
  // The session ends under the program (a log-out, a shutdown: on Linux a SIGTERM): it is ended
  // without being asked (ui::Application::endWithoutAsking).
  std::string endSession();
  // The page of a web view posts a script message, or asks to navigate (web_pages.h). The view:
  // the one with identifier `view`, else ("") the first web view of the visible windows, front
  // to back, depth first. Refused when there is none.
  std::string pagePosts(const std::string& view, const PagePost& message);
  std::string pageNavigates(const std::string& view, const PageNavigation& action);

  // {"windows": [{"window", "frame": [x, y, w, h], "level", "views": [{"id", "class", "text",
  // "hidden", "enabled"}]}]}: visible windows front to back; views depth first, those with an
  // identifier or a text.
  nlohmann::ordered_json snapshot() const;

  // The running instance's visible windows, front to back (none when no instance runs).
  static std::vector<ui::Window*> visibleWindows();
  // The first view with this identifier: visible windows front to back, then the other windows,
  // then the status item's button.
  static ui::View* findView(const std::string& identifier);
  // The control a click on `name` presses (see above), else nullptr.
  static ui::Control* findControl(const std::string& name);

  // The characters a key code types on a US keyboard ("" when none), shifted when asked.
  static std::string charactersForKey(uint16_t keyCode, bool shift);

  // Why a person could not click at the view's centre ("" when they can): its window holds a
  // sheet, an alert or panel of the application's own (not a sheet) waits, a window stacked in
  // front is there, or another view lies over the centre.
  static std::string whatCovers(ui::View& view);
  // Whether the view takes the keyboard focus (by Tab or a click), as the desktop's widgets do:
  // enabled, shown, not behind a blocking view; a button, a pop-up, an editable text.
  static bool takesKeyFocus(const ui::View& view);
  // Moves the window's first responder to the next (or previous) view that takes the focus, in
  // the window's views depth first, wrapping round; false when none does.
  static bool moveKeyFocus(ui::Window& window, bool forward);

 private:
  static void keyToFocus(const ui::Event& event);
  // Brings the program to the front for input into `window` and runs until idle; false when it
  // was in front already (or the window does not activate).
  bool activateFor(ui::Window& window);
  // The web view a page step names, or why there is none.
  ui::WebView* pageView(const std::string& view, std::string& problem) const;
  // Runs `act` on that view's page as one main-context item, then until idle.
  std::string onPage(const std::string& view, const std::function<std::string(ui::WebView&)>& act);
  SimHost& host_;
};

// The records of a text, each without its line break. With `csv`, RFC 4180: LF, CR LF or CR end
// a record outside quotes, and a quoted field may hold line breaks and doubled quotes; else only LF
// ends a record. `consumed` is where the last complete record ends; what follows is unfinished.
// Empty records are left out.
struct RecordSplit {
  std::vector<std::string> records;
  std::size_t consumed = 0;
};
RecordSplit splitRecords(std::string_view text, bool csv);
// Every record of a whole file: the complete ones and an unfinished last one.
std::vector<std::string> allRecords(std::string_view text, bool csv);
// A debug-log line without its "yyyy-MM-dd HH:mm:ss  -  " stamp (a line without one is kept whole).
std::string logLineText(std::string_view line);

}  // namespace sim
