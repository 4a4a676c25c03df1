/*
 * Plays a person at the machine: a name is turned into a control, switch, menu item or window, and
 * the action reaches the program through the host's executor. Input actions mostly share one path:
 * find the target, bring the program to the front if needed, find the target again, ask
 * `whatCovers` whether a person could reach it, deliver the input inside `runInMain`, then run
 * until idle. The second search matters because activation runs program code that may destroy what
 * a raw pointer refers to. For the same reason shared pointers hold targets during delivery, and
 * tasks test again that the application runs. The free functions at the end split text into
 * records and strip log stamps, and use no driver state.
 */
#include "platform/sim/driver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "platform/sim/sim_host.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "platform/ui/keys.h"
#include "platform/ui/menu.h"
#include "platform/ui/popup.h"
#include "platform/ui/switch_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

// Depth first, the view before its subviews; stops when `visit` returns true.
bool walk(ui::View& view, const std::function<bool(ui::View&)>& visit) {
  if (visit(view)) return true;
  auto subviews = view.subviews();
  // A true result passes straight up through each level of the recursion, so one match ends the
  // whole walk. A visitor that returns false throughout sees the entire tree, which `moveKeyFocus`
  // and `snapshot` rely on.
  for (const auto& sub : subviews)
    if (sub && walk(*sub, visit)) return true;
  return false;
}

// A hidden ancestor rules a control out just as its own hidden flag does. Being covered by
// something else is not tested here; that is left to `whatCovers`, so that a covered control
// yields a reason instead of "not found".
bool clickable(const ui::Control& c) { return c.isEnabled() && !c.isHiddenOrHasHiddenAncestor(); }

// The first match in window order, then depth first, wins. Disabled and hidden controls are passed
// over before `match` is asked, so an enabled control further back can still be found when a
// disabled one in front has the same name.
ui::Control* findControlWhere(const std::function<bool(ui::Control&)>& match) {
  for (ui::Window* w : Driver::visibleWindows()) {
    if (!w->contentView()) continue;
    ui::Control* found = nullptr;
    walk(*w->contentView(), [&](ui::View& v) {
      auto* c = dynamic_cast<ui::Control*>(&v);
      if (c && clickable(*c) && match(*c)) found = c;
      return found != nullptr;
    });
    if (found) return found;
  }
  return nullptr;
}

// A null `menu` means nothing was found; `index` has a meaning only when `menu` is set.
struct MenuChoice {
  ui::Menu* menu = nullptr;
  std::size_t index = 0;
};

// Looks only at menus that are open. The index counts every entry, separators and hidden items
// included, because it is a position in `items()`: with "Open", a separator and "Quit", the title
// "Quit" gives 2.
MenuChoice findMenuItem(const std::string& title) {
  for (ui::Window* w : Driver::visibleWindows()) {
    ui::Menu* m = w->menu();
    if (!m || !m->isOpen()) continue;
    for (std::size_t i = 0; i < m->items().size(); ++i) {
      const auto& item = m->items()[i];
      if (item && !item->isSeparator && !item->isHidden && item->isEnabled && item->title == title)
        return {m, i};
    }
  }
  return {};
}

// Whole values become JSON integers, so 120.0 is written as 120 while 12.5 stays a fraction. The
// 1e15 bound keeps the cast well inside `long long` and in the range where a double holds whole
// numbers exactly.
Json number(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return Json(static_cast<long long>(v));
  return Json(v);
}

Json frameJson(const ui::Rect& r) {
  return Json::array({number(r.minX()), number(r.minY()), number(r.width()), number(r.height())});
}

// The visible windows as the desktop stacks them, front first: alerts, panels and sheets above
// the rest, then by level, then in the model's order.
std::vector<ui::Window*> stackedFrontToBack() {
  std::vector<ui::Window*> order = Driver::visibleWindows();
  // The comparison is strict, so windows of equal rank count as equivalent and the stable sort
  // leaves them in the order `visibleWindows` gave. A plain sort could swap them and change which
  // window is said to be in front.
  std::stable_sort(order.begin(), order.end(), [](const ui::Window* a, const ui::Window* b) {
    return ui::stackingRank(*a) > ui::stackingRank(*b);
  });
  return order;
}

// A view as a step error names it: its own or its nearest ancestor's identifier, else its class.
std::string describe(const ui::View& view) {
  for (const ui::View* v = &view; v; v = v->superview())
    if (!v->identifier().empty()) return "\"" + v->identifier() + "\"";
  return view.className();
}

// The result is in window coordinates, as mouse events and `hitTest` are given it here. A frame at
// (20, 10) of 80 by 24 gives (60, 22).
ui::Point centreOf(const ui::View& view) {
  const ui::Rect f = view.frameInWindow();
  return ui::Point{f.minX() + f.width() / 2, f.minY() + f.height() / 2};
}

// The alert or panel of the application's own (not a sheet) that waits for an answer: it takes
// every other window's clicks and keys. nullptr when none waits.
ui::Window* waitingDialog() {
  for (ui::Window* w : Driver::visibleWindows())
    if ((w->role() == "alert" || w->role() == "panel") && !w->sheetParent()) return w;
  return nullptr;
}

}  // namespace

// The checks go from what blocks a whole window down to what lies at a single point, and the first
// that applies supplies the reason. An empty result also proves that the view has a window, which
// `clickView` depends on.
std::string Driver::whatCovers(ui::View& view) {
  ui::Window* window = view.window();
  if (!window || !window->isVisible()) return "it is in no visible window";
  if (ui::Window* sheet = window->attachedSheet(); sheet && sheet->isVisible())
    return "its window holds a sheet (" + windowName(*sheet) + "), which alone takes the clicks";
  // The waiting dialog itself is exempt, otherwise nobody could press the button that answers it.
  if (ui::Window* waiting = waitingDialog(); waiting && waiting != window)
    return "the " + windowName(*waiting) + " waiting for an answer takes the clicks";
  if (view.frame().width() <= 0 || view.frame().height() <= 0) return "it has no area";
  const ui::Point at = centreOf(view);
  // Frames of different windows can be compared only on the screen, so the window's origin is
  // added: a centre of (60, 22) in a window at (100, 200) becomes (160, 222).
  const ui::Point onScreen{window->frame().minX() + at.x, window->frame().minY() + at.y};
  for (ui::Window* w : stackedFrontToBack()) {
    // The list runs front to back, so reaching the view's own window means that nothing further on
    // can cover it. Windows that ignore the mouse are skipped, as a click passes through them.
    if (w == window) break;
    if (!w->ignoresMouseEvents && w->frame().contains(onScreen))
      return "the window " + windowName(*w) + " is in front";
  }
  ui::View* hit = window->contentView() ? window->contentView()->hitTest(at) : nullptr;
  if (!hit) return "its centre lies outside its window";
  // A hit on a subview counts as a hit on the view, since the view's own parts may fill its
  // centre.
  if (hit == &view || hit->isDescendantOf(view)) return {};
  return describe(*hit) + " lies over its centre";
}

std::vector<ui::Window*> Driver::visibleWindows() {
  // `shared()` is used only after this test. With no application running the list is empty, so the
  // searches built on it find nothing and need no test of their own.
  if (!ui::Application::isRunning()) return {};
  return ui::Application::shared().visibleWindows();
}

// Unlike `findControl`, this accepts views of any kind, disabled or hidden ones included, so a
// result says nothing about whether it can be clicked. An empty identifier is turned away because
// views without an identifier carry an empty one.
ui::View* Driver::findView(const std::string& identifier) {
  if (!ui::Application::isRunning() || identifier.empty()) return nullptr;
  auto& app = ui::Application::shared();
  std::vector<ui::Window*> order = app.visibleWindows();
  // Invisible windows are appended after the visible ones, so a view on show wins over one with
  // the same identifier in a closed window.
  for (ui::Window* w : app.windows())
    if (!w->isVisible()) order.push_back(w);
  for (ui::Window* w : order) {
    if (!w->contentView()) continue;
    ui::View* found = w->contentView()->findView(identifier);
    if (found) return found;
  }
  if (app.hasStatusItem()) {
    ui::View& button = app.statusItem().button();
    if (ui::View* found = button.findView(identifier)) return found;
  }
  return nullptr;
}

ui::Control* Driver::findControl(const std::string& name) {
  if (name.empty()) return nullptr;
  // Two full passes, so an identifier in any window beats a title in a nearer one: for "save", a
  // control identified as "save" in a back window is chosen over a front button that merely
  // displays "save".
  if (auto* c = findControlWhere([&](ui::Control& each) { return each.identifier() == name; })) return c;
  return findControlWhere([&](ui::Control& each) { return each.displayText() == name; });
}

// A visible switch named `name`: a control drawn as a view of its own.
ui::View* findSwitch(const std::string& name) {
  for (ui::Window* w : Driver::visibleWindows()) {
    if (!w->contentView()) continue;
    ui::View* found = nullptr;
    walk(*w->contentView(), [&](ui::View& v) {
      if (dynamic_cast<ui::SwitchView*>(&v) && v.identifier() == name && !v.isHiddenOrHasHiddenAncestor())
        found = &v;
      return found != nullptr;
    });
    if (found) return found;
  }
  return nullptr;
}

std::string Driver::click(const std::string& name) {
  if (!ui::Application::isRunning()) return "no program instance runs";
  ui::Control* control = findControl(name);
  if (!control) {
    if (ui::View* toggle = findSwitch(name); toggle && toggle->window()) return clickView(*toggle);
    MenuChoice choice = findMenuItem(name);
    if (!choice.menu) return "no visible, enabled control or menu item \"" + name + "\"";
    // The action may close the menu and drop its last owner, so the menu is held while its own
    // method runs.
    std::shared_ptr<ui::Menu> keep = choice.menu->weak_from_this().lock();
    host_.virtualExecutor().runInMain([&] { choice.menu->performActionForItem(choice.index); });
    // Let go before the machine runs on, so that the driver does not prolong the menu's life
    // through the work that follows.
    keep.reset();
    host_.runUntilIdle();
    return {};
  }
  if (!control->window()) return "the control \"" + name + "\" is in no window";
  if (activateFor(*control->window())) {
    // The program heard it came to the front and may have changed its windows.
    control = findControl(name);
    if (!control || !control->window()) return "\"" + name + "\" went away as the program came to the front";
  }
  // Asked only after activation, because the program may have opened a sheet or moved its windows
  // in response.
  if (std::string covered = whatCovers(*control); !covered.empty())
    return "\"" + name + "\" cannot be clicked: " + covered;
  ui::Window* window = control->window();
  // Fixed before the press, so press and release land on the same point of the same window even if
  // handling the press moves the control.
  const ui::Point centre = centreOf(*control);
  {
    // Held for the click: the program may close the window or drop the control meanwhile.
    std::shared_ptr<ui::Responder> keepWindow = window->weak_from_this().lock();
    std::shared_ptr<ui::View> keepControl = control->weakSelf().lock();
    host_.virtualExecutor().runInMain([&] {
      if (!ui::Application::isRunning()) return;
      // A control that takes the keyboard focus takes it with the click, as on the desktop.
      if (takesKeyFocus(*control)) window->makeFirstResponder(control);
      ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseDown, centre, window));
      // The press alone may end the program, so the release needs its own test.
      if (ui::Application::isRunning())
        ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseUp, centre, window));
    });
  }
  // The holds ended with the block above, so anything the program gave up during the click can be
  // freed before the remaining work runs.
  host_.runUntilIdle();
  return {};
}

std::string Driver::clickView(ui::View& view) {
  if (std::string covered = whatCovers(view); !covered.empty())
    return "\"" + view.identifier() + "\" cannot be clicked: " + covered;
  // Not null here: `whatCovers` gives a reason for a view without a window, and that has already
  // returned.
  ui::Window* window = view.window();
  const ui::Point centre = centreOf(view);
  std::shared_ptr<ui::Responder> keepWindow = window->weak_from_this().lock();
  std::shared_ptr<ui::View> keepView = view.weakSelf().lock();
  host_.virtualExecutor().runInMain([&] {
    if (!ui::Application::isRunning()) return;
    // Straight to the switch, as its own mouse tracking takes the press and the release.
    view.mouseDown(ui::Event::mouse(ui::EventType::leftMouseDown, centre, window));
    if (ui::Application::isRunning())
      view.mouseUp(ui::Event::mouse(ui::EventType::leftMouseUp, centre, window));
  });
  host_.runUntilIdle();
  return {};
}

std::string Driver::type(const std::string& identifier, const std::string& text) {
  if (!ui::Application::isRunning()) return "no program instance runs";
  // Searches by identifier alone, unlike `click`, so a field's contents are never mistaken for its
  // name. It is a lambda because the search is repeated after activation.
  auto findTarget = [&] {
    return findControlWhere([&](ui::Control& each) { return each.identifier() == identifier; });
  };
  // Accepts nullptr, for which both casts fail and the answer is false. The test after activation
  // relies on this to catch a field that has gone.
  auto isEditable = [](ui::Control* c) {
    if (auto* f = dynamic_cast<ui::TextField*>(c)) return f->isEditable();
    if (auto* v = dynamic_cast<ui::TextView*>(c)) return v->isEditable();
    return false;
  };
  ui::Control* target = findTarget();
  // The kind of control is tested before its editable state, so that the answer can tell a wrong
  // control, a missing one and a read-only field apart.
  if (!dynamic_cast<ui::TextField*>(target) && !dynamic_cast<ui::TextView*>(target)) {
    if (target) return "\"" + identifier + "\" is a " + target->className() + ", not a text field";
    return "no visible, enabled text field \"" + identifier + "\"";
  }
  if (!isEditable(target)) return "the text field \"" + identifier + "\" is not editable";
  if (target->window() && activateFor(*target->window())) {
    target = findTarget();
    if (!isEditable(target) || !target->window())
      return "\"" + identifier + "\" went away as the program came to the front";
  }
  // A person clicks into the field first.
  if (std::string covered = whatCovers(*target); !covered.empty())
    return "\"" + identifier + "\" cannot be typed into: " + covered;
  {
    std::shared_ptr<ui::View> keep = target->weakSelf().lock();
    host_.virtualExecutor().runInMain([&] {
      // The window is made key first, then the field its first responder, and only then does the
      // text arrive, so handlers for the typing find the focus already moved. A window that cannot
      // become key still has its first responder set.
      if (ui::Window* w = target->window()) {
        if (w->canBecomeKey() && !w->isKeyWindow()) w->makeKey();
        w->makeFirstResponder(target);
      }
      if (auto* f = dynamic_cast<ui::TextField*>(target))
        f->userTyped(text);
      else if (auto* v = dynamic_cast<ui::TextView*>(target))
        v->userTyped(text);
    });
  }
  host_.runUntilIdle();
  return {};
}

std::string Driver::choose(const std::string& identifier, const std::string& title) {
  if (!ui::Application::isRunning()) return "no program instance runs";
  auto findTarget = [&] {
    return dynamic_cast<ui::PopUpButton*>(
        findControlWhere([&](ui::Control& each) { return each.identifier() == identifier; }));
  };
  ui::PopUpButton* target = findTarget();
  if (!target) return "no visible, enabled pop-up button \"" + identifier + "\"";
  // Checked before activation, so a title that does not exist is refused without bringing the
  // program to the front.
  if (target->indexOfItem(title) < 0)
    return "the pop-up button \"" + identifier + "\" has no item \"" + title + "\"";
  if (target->window() && activateFor(*target->window())) {
    target = findTarget();
    if (!target) return "\"" + identifier + "\" went away as the program came to the front";
  }
  if (std::string covered = whatCovers(*target); !covered.empty())
    return "\"" + identifier + "\" cannot be chosen from: " + covered;
  {
    std::shared_ptr<ui::View> keep = target->weakSelf().lock();
    // The index is looked up at the moment of choosing and not kept from the earlier check, since
    // the program may have rearranged the items as it came to the front.
    host_.virtualExecutor().runInMain([&] { target->userSelectItem(target->indexOfItem(title)); });
  }
  host_.runUntilIdle();
  return {};
}

bool Driver::takesKeyFocus(const ui::View& view) {
  auto* control = dynamic_cast<const ui::Control*>(&view);
  if (!control || !control->isEnabled() || control->isHiddenOrHasHiddenAncestor() || view.blockedBy())
    return false;
  // For a text control the editable state is the whole answer. Controls that are neither text,
  // button nor pop-up fall through to false.
  if (auto* field = dynamic_cast<const ui::TextField*>(control)) return field->isEditable();
  if (auto* text = dynamic_cast<const ui::TextView*>(control)) return text->isEditable();
  return dynamic_cast<const ui::Button*>(control) || dynamic_cast<const ui::PopUpButton*>(control);
}

bool Driver::moveKeyFocus(ui::Window& window, bool forward) {
  if (!window.contentView()) return false;
  std::vector<ui::View*> loop;
  // Collects the focus order afresh on each call, so controls enabled, hidden or added since the
  // last move are taken into account.
  walk(*window.contentView(), [&](ui::View& v) {
    if (takesKeyFocus(v)) loop.push_back(&v);
    return false;
  });
  if (loop.empty()) return false;
  auto at = std::find(loop.begin(), loop.end(), dynamic_cast<ui::View*>(window.firstResponder()));
  std::size_t next = 0;
  // With no focus, or focus on something outside the loop, forward starts at the first view and
  // backward at the last.
  if (at == loop.end())
    next = forward ? 0 : loop.size() - 1;
  else
    next = (static_cast<std::size_t>(at - loop.begin()) + (forward ? 1 : loop.size() - 1)) % loop.size();
  return window.makeFirstResponder(loop[next]);
}

// What the desktop's widgets do with a key no monitor and no key equivalent took: Tab and
// Shift-Tab move the focus (an editable text view keeps them, typing the Tab), Space presses the
// focused button. Nothing else is typed: `type` types.
void Driver::keyToFocus(const ui::Event& e) {
  if (e.type != ui::EventType::keyDown) return;
  ui::Window* window = ui::Application::shared().keyWindow();
  if (!window) return;
  auto* focused = dynamic_cast<ui::View*>(window->firstResponder());
  // A responder that has since been disabled or hidden counts as no focus: Space then presses
  // nothing, while Tab still moves on to a view that can take it.
  if (focused && !takesKeyFocus(*focused)) focused = nullptr;
  constexpr uint64_t kCommandKeys =
      ui::ModifierFlags::command | ui::ModifierFlags::control | ui::ModifierFlags::option;
  // Shift is left out of the mask on purpose, since Shift-Tab must get through; a key held with
  // Command, Control or Option does nothing here.
  if ((e.modifierFlags & kCommandKeys) != 0) return;
  if (e.keyCode == ui::KeyCode::tab) {
    if (auto* text = dynamic_cast<ui::TextView*>(focused); text && text->isEditable()) {
      // `userTyped` takes the whole new text, so the tab is appended to what is there. With Shift
      // the text view still swallows the key: nothing is typed and the focus stays.
      if ((e.modifierFlags & ui::ModifierFlags::shift) == 0) text->userTyped(text->string() + "\t");
      return;
    }
    moveKeyFocus(*window, (e.modifierFlags & ui::ModifierFlags::shift) == 0);
    return;
  }
  if (e.keyCode == ui::KeyCode::space)
    if (auto* button = dynamic_cast<ui::Button*>(focused)) button->performClick();
}

std::string Driver::key(uint16_t keyCode, uint64_t modifierFlags) {
  if (!ui::Application::isRunning()) return "no program instance runs";
  // Comes before the test for being in front, so a hot key works while another application is
  // active, and neither a dialog nor the focus sees the key.
  if (host_.pressHotKey(keyCode, ui::carbonModifiers(modifierFlags))) {
    host_.runUntilIdle();
    return {};
  }
  if (!host_.workspace().isSelfActive())
    return "the program is not in front: key " + std::to_string(keyCode) + " goes to another application";
  // A dialog that waits has the keys: a panel (the desktop's own) keeps them all, an alert takes
  // those of its own window, and a key for a window it blocks goes nowhere.
  if (ui::Window* waiting = waitingDialog();
      waiting && (waiting->role() == "panel" || ui::Application::shared().keyWindow() != waiting))
    return {};
  bool shift = (modifierFlags & ui::ModifierFlags::shift) != 0;
  std::string chars = charactersForKey(keyCode, shift);
  // Code that asks the host for the held modifiers during the press must see those of this key.
  // The earlier ones are put back at the end, so that one step does not leak into the next.
  uint64_t held = host_.heldModifierFlags();
  host_.setHeldModifierFlags(modifierFlags);
  // Down and up are separate tasks, each followed by a run until idle, so whatever the press sets
  // off is finished before the release arrives. If the press ends the program, the release does
  // nothing.
  for (ui::EventType type : {ui::EventType::keyDown, ui::EventType::keyUp}) {
    host_.virtualExecutor().runInMain([&] {
      if (!ui::Application::isRunning()) return;
      ui::Event e = ui::Event::key(type, keyCode, chars, modifierFlags, nullptr, chars);
      // The monitors and key equivalents first, then the widget with the focus, as on the desktop.
      if (!ui::Application::shared().sendKeyEvent(e) && ui::Application::isRunning()) keyToFocus(e);
    });
    host_.runUntilIdle();
  }
  host_.setHeldModifierFlags(held);
  return {};
}

// True means that program code has run, so a caller must look up again every window or view
// pointer it holds, `window` included. False means nothing was changed and the pointers still
// hold.
bool Driver::activateFor(ui::Window& window) {
  if (host_.workspace().isSelfActive() || (window.styleMask() & ui::StyleMask::nonactivatingPanel))
    return false;
  host_.setFrontApplication(host_.bundle().path);
  // Lets the program finish reacting to its activation before the input arrives.
  host_.runUntilIdle();
  return true;
}

std::string Driver::statusItemClick() {
  if (!ui::Application::isRunning()) return "no program instance runs";
  auto& app = ui::Application::shared();
  if (!app.hasStatusItem()) return "the program shows no status item";
  if (!app.statusItem().isVisible) return "the status item is hidden";
  host_.virtualExecutor().runInMain([&] {
    // The task repeats the tests and fetches the application anew, so it does not depend on the
    // state seen when the refusals above were decided.
    if (ui::Application::isRunning() && ui::Application::shared().hasStatusItem())
      ui::Application::shared().statusItem().userClick(false);
  });
  host_.runUntilIdle();
  return {};
}

std::string Driver::close(const std::string& name) {
  if (!ui::Application::isRunning()) return "no program instance runs";
  // The frontmost match wins, whether by the window's name or by its content view's identifier.
  // Like the other searches it runs again after activation.
  auto findWindow = [&]() -> ui::Window* {
    for (ui::Window* w : visibleWindows())
      if (windowName(*w) == name || (w->contentView() && w->contentView()->identifier() == name)) return w;
    return nullptr;
  };
  ui::Window* window = findWindow();
  if (!window) return "no visible window \"" + name + "\"";
  if (!window->isClosable()) return "the window \"" + name + "\" has no close button";
  // The desktop lets no close through to a window a sheet blocks.
  if (ui::Window* sheet = window->attachedSheet(); sheet && sheet->isVisible())
    return "the window \"" + name + "\" holds a sheet (" + windowName(*sheet) + ")";
  if (activateFor(*window)) {
    window = findWindow();
    if (!window || !window->isClosable())
      return "\"" + name + "\" went away as the program came to the front";
  }
  {
    // Closing may drop the last owner of the window, which must outlive its own
    // `performUserClose`.
    std::shared_ptr<ui::Responder> keep = window->weak_from_this().lock();
    host_.virtualExecutor().runInMain([&] {
      if (ui::Application::isRunning()) window->performUserClose();
    });
  }
  host_.runUntilIdle();
  return {};
}

// An empty answer means that the request was delivered, not that the program ended: whether an
// instance is left has to be asked of the host afterwards.
std::string Driver::requestTermination() {
  if (!host_.isProgramRunning()) return "no program instance runs";
  host_.virtualExecutor().runInMain([] {
    if (ui::Application::isRunning()) ui::Application::shared().terminate();
  });
  host_.runUntilIdle();
  return {};
}

// Takes the same route as `requestTermination`, but the call it makes gives the program no say.
std::string Driver::endSession() {
  if (!host_.isProgramRunning()) return "no program instance runs";
  host_.virtualExecutor().runInMain([] {
    if (ui::Application::isRunning()) ui::Application::shared().endWithoutAsking();
  });
  host_.runUntilIdle();
  return {};
}

// Only reads: it neither delivers input nor runs the machine, so pending work stays pending and is
// not reflected in the result.
nlohmann::ordered_json Driver::snapshot() const {
  Json windows = Json::array();
  for (ui::Window* w : visibleWindows()) {
    Json views = Json::array();
    if (w->contentView()) {
      walk(*w->contentView(), [&](ui::View& v) {
        std::string text = v.displayText();
        // Leaves out only this view; returning false keeps the walk going into its subviews, which
        // may well have an identifier or a text.
        if (v.identifier().empty() && text.empty()) return false;
        auto* c = dynamic_cast<ui::Control*>(&v);
        // An ordered JSON object keeps its keys in the order they are added, so the order of these
        // assignments is the order in the output.
        Json entry = Json::object();
        entry["id"] = v.identifier();
        entry["class"] = v.className();
        entry["text"] = text;
        entry["hidden"] = v.isHiddenOrHasHiddenAncestor();
        // Only controls have an enabled state; other views report true.
        entry["enabled"] = c ? c->isEnabled() : true;
        views.push_back(std::move(entry));
        return false;
      });
    }
    Json entry = Json::object();
    entry["window"] = windowName(*w);
    entry["frame"] = frameJson(w->frame());
    entry["level"] = w->levelKey();
    entry["views"] = std::move(views);
    windows.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["windows"] = std::move(windows);
  return out;
}

// Only Shift affects the result; other modifiers do not, so Command with code 8 still carries "c".
// Code 18 gives "1", or "!" with Shift. A code outside the table, such as 10, gives an empty
// string, and `key` still sends the event.
std::string Driver::charactersForKey(uint16_t keyCode, bool shift) {
  struct Keys {
    const char* plain;
    const char* shifted;
  };
  static const std::map<uint16_t, Keys> table = {
      {0, {"a", "A"}},
      {1, {"s", "S"}},
      {2, {"d", "D"}},
      {3, {"f", "F"}},
      {4, {"h", "H"}},
      {5, {"g", "G"}},
      {6, {"z", "Z"}},
      {7, {"x", "X"}},
      {8, {"c", "C"}},
      {9, {"v", "V"}},
      {11, {"b", "B"}},
      {12, {"q", "Q"}},
      {13, {"w", "W"}},
      {14, {"e", "E"}},
      {15, {"r", "R"}},
      {16, {"y", "Y"}},
      {17, {"t", "T"}},
      {18, {"1", "!"}},
      {19, {"2", "@"}},
      {20, {"3", "#"}},
      {21, {"4", "$"}},
      {22, {"6", "^"}},
      {23, {"5", "%"}},
      {24, {"=", "+"}},
      {25, {"9", "("}},
      {26, {"7", "&"}},
      {27, {"-", "_"}},
      {28, {"8", "*"}},
      {29, {"0", ")"}},
      {30, {"]", "}"}},
      {31, {"o", "O"}},
      {32, {"u", "U"}},
      {33, {"[", "{"}},
      {34, {"i", "I"}},
      {35, {"p", "P"}},
      {36, {"\r", "\r"}},
      {37, {"l", "L"}},
      {38, {"j", "J"}},
      {39, {"'", "\""}},
      {40, {"k", "K"}},
      {41, {";", ":"}},
      {42, {"\\", "|"}},
      {43, {",", "<"}},
      {44, {"/", "?"}},
      {45, {"n", "N"}},
      {46, {"m", "M"}},
      {47, {".", ">"}},
      {48, {"\t", "\t"}},
      {49, {" ", " "}},
      {50, {"`", "~"}},
      {51, {"\x7f", "\x7f"}},
      {53, {"\x1b", "\x1b"}},
      {76, {"\x03", "\x03"}},
      // The arrows type the platform's private-use function-key characters.
      {123, {"\xEF\x9C\x82", "\xEF\x9C\x82"}},
      {124, {"\xEF\x9C\x83", "\xEF\x9C\x83"}},
      {125, {"\xEF\x9C\x81", "\xEF\x9C\x81"}},
      {126, {"\xEF\x9C\x80", "\xEF\x9C\x80"}},
  };
  auto it = table.find(keyCode);
  if (it == table.end()) return {};
  return shift ? it->second.shifted : it->second.plain;
}

// `text` must begin at the start of a record, as the scan begins outside quotes. A caller that
// reads in pieces can drop `consumed` characters and retry the rest with more text: "a\nb" gives
// the record "a" and consumed 2, leaving "b". Quote characters stay in the records, and an open
// quote holds back everything from the start of its record.
RecordSplit splitRecords(std::string_view text, bool csv) {
  RecordSplit out;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (csv && ch == '"') {
      // A doubled quote inside a quoted field toggles twice: it stays quoted.
      quoted = !quoted;
      continue;
    }
    bool lineBreak = ch == '\n' || (csv && ch == '\r');
    if (quoted || !lineBreak) continue;
    // Taken before `i` may step over the LF of a CR LF, so the record excludes both characters. In
    // CSV "a\r\nb\n", "a" ends at 1 and the next record starts at 3.
    std::size_t end = i;
    if (ch == '\r') {
      // A CR at the very end may be the first half of CR LF: unfinished.
      if (i + 1 == text.size()) break;
      if (text[i + 1] == '\n') ++i;
    }
    if (end > start) out.records.emplace_back(text.substr(start, end - start));
    // Moves on for empty records too, so blank lines count as consumed though they yield no
    // record: "\n\n" gives none and consumed 2.
    start = i + 1;
    out.consumed = start;
  }
  return out;
}

// Here the text is known to be complete, so what `splitRecords` held back becomes the last record
// once its trailing line breaks are cut: CSV "a\r" is held back whole and ends up as "a".
std::vector<std::string> allRecords(std::string_view text, bool csv) {
  RecordSplit split = splitRecords(text, csv);
  std::string_view rest = text.substr(split.consumed);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  if (!rest.empty()) split.records.emplace_back(rest);
  // The move is spelled out because a member of a local object is not moved from implicitly on
  // return; without it the vector would be copied.
  return std::move(split.records);
}

std::string logLineText(std::string_view line) {
  constexpr std::size_t kStamp = 24;  // "yyyy-MM-dd HH:mm:ss  -  "
  // The stamp is 19 characters of date and time plus a 5-character separator. Only the separator
  // is checked, not the digits. The length test comes first because `substr` throws when its start
  // lies past the end. A line of just the stamp gives an empty string.
  if (line.size() >= kStamp && line.substr(19, 5) == "  -  ") return std::string(line.substr(kStamp));
  return std::string(line);
}

ui::WebView* Driver::pageView(const std::string& view, std::string& problem) const {
  if (!view.empty()) {
    ui::View* found = nullptr;
    for (ui::Window* w : visibleWindows()) {
      // The first view with the identifier settles it: if it is not a web view the step is
      // refused, even if a window further back has a web view of the same identifier.
      if (w->contentView() && (found = w->contentView()->findView(view))) break;
    }
    auto* web = dynamic_cast<ui::WebView*>(found);
    if (!web) problem = "no web view \"" + view + "\" in a visible window";
    return web;
  }
  // A `std::function` because the lambda has to call itself by name. It hands back the web view
  // itself, where `walk` would only report that something matched.
  std::function<ui::WebView*(ui::View&)> first = [&](ui::View& v) -> ui::WebView* {
    if (auto* web = dynamic_cast<ui::WebView*>(&v)) return web;
    for (const auto& s : v.subviews())
      if (ui::WebView* found = first(*s)) return found;
    return nullptr;
  };
  for (ui::Window* w : visibleWindows()) {
    if (!w->contentView()) continue;
    if (ui::WebView* web = first(*w->contentView())) return web;
  }
  problem = "no web view in a visible window";
  return nullptr;
}

std::string Driver::onPage(const std::string& view, const std::function<std::string(ui::WebView&)>& act) {
  // Serves twice: first for why no web view was found, then for the answer of `act`. It stays
  // empty when both succeed, which is the result for a step that was done.
  std::string problem;
  ui::WebView* web = pageView(view, problem);
  if (!web) return problem;
  host_.virtualExecutor().runInMain([&] { problem = act(*web); });
  host_.runUntilIdle();
  return problem;
}

std::string Driver::pagePosts(const std::string& view, const PagePost& message) {
  // The answer of `post` becomes the step's own, so a refusal there reaches the caller in the same
  // form as a missing view.
  return onPage(view, [&](ui::WebView& web) { return host_.webPages().post(web, message); });
}

std::string Driver::pageNavigates(const std::string& view, const PageNavigation& action) {
  return onPage(view, [&](ui::WebView& web) { return host_.webPages().navigate(web, action); });
}

}  // namespace sim
