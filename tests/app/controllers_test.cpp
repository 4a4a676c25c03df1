// The screen controllers: made once on first use, the getters of those made on demand, a relaunch
// that drops them all, and the window operations several screens share.
#include "app/shared/controllers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/CustomWindow.h"
#include "app/controls/blankController.h"
#include "app/controls/commonWindowController.h"
#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/focusSummaryVc.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/leaving/abortDoneVc.h"
#include "app/leaving/abortingCantHandleVc.h"
#include "app/leaving/abortingConfirmVc.h"
#include "app/leaving/abortingCountDownVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/leaving/quittingConfirmVc.h"
#include "app/leaving/shutOffTimeVc.h"
#include "app/main_storyboard.h"
#include "app/preferences/addFocusTypeVc.h"
#include "app/preferences/addWebUrlVc.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/routine/ViewController.h"
#include "app/routine/firstViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/rememberNextHabitVc.h"
#include "app/routine/thirdVc.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/state.h"
#include "app/shell/menuViewController.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

using Made = std::function<std::shared_ptr<ui::Responder>()>;

// The two screens stand side by side: the second begins at x 1680, where the first, 1680 wide,
// ends. The blocking window's test expects the first screen's exact frame, so a change here must
// be carried there.
support::HarnessOptions bareProgramOnScreens() {
  support::HarnessOptions o = support::bareProgram();
  o.screens = {ui::Rect(0, 0, 1680, 1050), ui::Rect(1680, 0, 1920, 1080)};
  return o;
}

class ControllersTest : public ::testing::Test {
 protected:
  // Replaced scenes stay registered in the storyboard until something puts them back. TearDown
  // also runs after a failed ASSERT in the test body, so a test that stops early still leaves the
  // real scenes to the next one.
  void TearDown() override { registerMainStoryboard(); }  // scenes a test replaced come back

  // The empty file is written before DebugLogsURL points to it. A failed ASSERT here leaves this
  // helper but not the calling test, which then goes on with DebugLogsURL as it was.
  void logToFile() {
    ASSERT_TRUE(h.writeFile(h.debugLogPath(), ""));
    DebugLogsURL = h.debugLogPath();
  }

  // googletest makes a new fixture for each test, so the harness starts afresh with each one.
  support::Harness h{bareProgramOnScreens()};
};

focusTypeEntry focusType(const std::string& name, bool on = false) { return {.name = name, .isOn = on}; }

// `obj` calls the program's own function again at each use, so a test can call it twice and
// compare the two results.
struct FirstUse {
  const char* className;
  Made obj;
};
// T is deduced from the function's return type, so functions that return different controller
// classes fit one list. It has to convert to ui::Responder, the common type the entries return.
template <class T>
FirstUse firstUse(const char* className, std::shared_ptr<T> (*obj)()) {
  return {className, [obj] { return std::shared_ptr<ui::Responder>(obj()); }};
}
// The list is built from the program's own screen list: the prefix joined with an entry's kind
// names the macro that handles it. The two made-once kinds give an entry and the others expand to
// nothing. For these two kinds `var` is itself the function that makes and returns the controller.
const std::vector<FirstUse>& firstUseControllers() {
#define QV_SCREEN_TEST_madeOnce(cls, var, getter, hook) firstUse(#cls, var),
// Entries of this kind share one class, so the expected name is written out and `cls` is left
// unused.
#define QV_SCREEN_TEST_window(cls, var, getter, hook) firstUse("commonWindowController", var),
#define QV_SCREEN_TEST_onDemand(cls, var, getter, hook)
#define QV_SCREEN_TEST_windowOnDemand(cls, var, getter, hook)
#define QV_SCREEN_TEST_scene(cls, var, getter, hook)
#define QV_SCREEN_TEST_selfStored(cls, var, getter, hook)
// Macros expand where they are used, so the prefix has to be defined when the list is expanded
// below, and undefined after it so that the next function can set its own.
#define QV_SCREEN_PREFIX QV_SCREEN_TEST_
  // Built at the first call and shared by later tests. It holds functions and no controllers, so
  // it keeps nothing alive across a relaunch.
  static const std::vector<FirstUse> all = {QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)};
#undef QV_SCREEN_PREFIX
  return all;
}

// `stored` looks at the variable without making anything, while `get` runs the getter. The
// difference between them shows when a controller comes into being.
struct OnDemand {
  const char* variable;
  const char* className;
  Made stored;
  Made get;
};
template <class T>
OnDemand onDemand(const char* variableName, const char* className, std::shared_ptr<T>& variable,
                  std::shared_ptr<T> (*getter)()) {
  // The variable is captured by reference, so `stored` sees its value at the time of the call, not
  // at the time the list was built. The list is static, so the variable must stay in place for as
  // long as the tests run.
  return {variableName, className, [&variable] { return std::shared_ptr<ui::Responder>(variable); },
          [getter] { return std::shared_ptr<ui::Responder>(getter()); }};
}
const std::vector<OnDemand>& onDemandControllers() {
#define QV_SCREEN_OD_madeOnce(cls, var, getter, hook)
#define QV_SCREEN_OD_window(cls, var, getter, hook)
// For the on-demand kinds `var` is a plain shared pointer and `getter` the function that fills it,
// so both are passed on.
#define QV_SCREEN_OD_onDemand(cls, var, getter, hook) onDemand(#var, #cls, var, getter),
#define QV_SCREEN_OD_windowOnDemand(cls, var, getter, hook) \
  onDemand(#var, "commonWindowController", var, getter),
#define QV_SCREEN_OD_scene(cls, var, getter, hook)
#define QV_SCREEN_OD_selfStored(cls, var, getter, hook)
#define QV_SCREEN_PREFIX QV_SCREEN_OD_
  static const std::vector<OnDemand> all = {QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)};
#undef QV_SCREEN_PREFIX
  return all;
}

// The controllers held now, by variable name.
std::vector<std::string> heldControllers() {
  std::vector<std::string> held;
  // The stored fields are read directly, because calling a made-once function to look at its
  // controller would make it.
  ScreenControllers& s = screenControllers();
// A made-once entry keeps a flag beside its pointer. It counts as held once the flag is set, even
// with a null pointer, so an attempt that gave no controller shows up too.
#define QV_SCREEN_HELD_madeOnce(cls, var, getter, hook) \
  if (s.var.made || s.var.value) held.push_back(#var);
#define QV_SCREEN_HELD_window QV_SCREEN_HELD_madeOnce
// These kinds have no flag: a pointer that is not null is the whole sign that the controller is
// held.
#define QV_SCREEN_HELD_onDemand(cls, var, getter, hook) \
  if (s.var) held.push_back(#var);
#define QV_SCREEN_HELD_windowOnDemand QV_SCREEN_HELD_onDemand
#define QV_SCREEN_HELD_selfStored QV_SCREEN_HELD_onDemand
#define QV_SCREEN_HELD_scene(cls, var, getter, hook)
#define QV_SCREEN_PREFIX QV_SCREEN_HELD_
  // Expands to a row of if statements, so the names come out in the order of the screen list.
  QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)
#undef QV_SCREEN_PREFIX
  return held;
}

// ---- made on first use

TEST_F(ControllersTest, EveryFirstUseControllerIsItsScenesClassAndStaysTheSame) {
  // Nothing may be held before the loop, or the first call below would not be a first use.
  EXPECT_TRUE(heldControllers().empty());
  for (const FirstUse& c : firstUseControllers()) {
    auto first = c.obj();
    ASSERT_NE(first, nullptr) << c.className;
    EXPECT_EQ(first->className(), c.className);
    EXPECT_EQ(c.obj(), first) << c.className;
    // A view controller's root view carries the class name as its identifier, which ties it to its
    // scene. What is not a view controller is taken as a window controller and must come with a
    // window.
    if (auto vc = std::dynamic_pointer_cast<ui::ViewController>(first))
      EXPECT_EQ(vc->view()->identifier(), c.className);
    else
      EXPECT_NE(std::dynamic_pointer_cast<ui::WindowController>(first)->window(), nullptr) << c.className;
  }
}

TEST_F(ControllersTest, TheFirstUseInstantiatesTheSceneOnce) {
  int made = 0;
  // The counting factory takes the place of the real scene. The count is still 0 after
  // registering, so the scene is made by the first call and not by the registration.
  mainStoryboard().registerScene("ViewController", [&] {
    ++made;
    return std::make_shared<ViewController>();
  });
  EXPECT_EQ(made, 0);
  auto first = mainViewControllerObj();
  EXPECT_EQ(mainViewControllerObj(), first);
  EXPECT_EQ(made, 1);
  // The whole list is compared, so making this controller must not bring another one into being.
  EXPECT_EQ(heldControllers(), std::vector<std::string>{"mainViewControllerObj"});
}

TEST_F(ControllersTest, ASceneOfAnotherClassLeavesTheVariableAbsentWithoutTryingAgain) {
  int made = 0;
  // The scene yields a blankController where a thirdVc is wanted, so the result is null.
  mainStoryboard().registerScene("thirdVc", [&] {
    ++made;
    return std::make_shared<blankController>();
  });
  EXPECT_EQ(thirdVcObj(), nullptr);
  // With the right scene back, a second attempt would succeed. The null that follows therefore
  // shows that the first outcome is remembered; the count alone could not, since the counting
  // factory is no longer registered.
  registerMainStoryboard();
  EXPECT_EQ(thirdVcObj(), nullptr);
  EXPECT_EQ(made, 1);
}

// The three share a class but must not share an instance: a window has one content view controller
// at a time, so a shared one would let one screen push out another.
TEST_F(ControllersTest, CommonWindowControllersAreDistinctWithPlainTitledWindows) {
  auto starting = startingFocusWindowControllerObj();
  auto quitting = getQuittingWindowObject();
  auto ending = getEndFocusModeWindowControllerObj();
  ASSERT_TRUE(starting && quitting && ending);
  EXPECT_NE(quitting, starting);
  EXPECT_NE(quitting, ending);
  EXPECT_NE(ending, starting);
  EXPECT_NE(quitting->window(), ending->window());
  EXPECT_EQ(starting->window()->styleMask(), ui::StyleMask::titled | ui::StyleMask::closable);
  EXPECT_EQ(starting->window()->levelKey(), ui::WindowLevelKey::normal);
}

TEST_F(ControllersTest, TheBlockingWindowIsABorderlessCustomWindowTheSizeOfTheFirstScreen) {
  ui::Window* w = mainWindowControllerObj()->window();
  ASSERT_NE(dynamic_cast<CustomWindow*>(w), nullptr);
  EXPECT_EQ(w->styleMask(), ui::StyleMask::borderless);
  // The frame is the first screen's 1680 by 1050, not the 3600 wide area that both screens cover
  // together.
  EXPECT_EQ(w->frame(), ui::Rect(0, 0, 1680, 1050));
  EXPECT_TRUE(w->canBecomeKey());
}

// ---- made on demand

TEST_F(ControllersTest, OnDemandVariablesStayAbsentUntilTheirGetterRuns) {
  // The variable is checked right before its own getter runs, so a getter that also filled the
  // variable of a later entry would fail here.
  for (const OnDemand& c : onDemandControllers()) {
    EXPECT_EQ(c.stored(), nullptr) << c.variable;
    auto got = c.get();
    ASSERT_NE(got, nullptr) << c.variable;
    EXPECT_EQ(got->className(), c.className);
    EXPECT_EQ(c.stored(), got) << c.variable;
    EXPECT_EQ(c.get(), got) << c.variable;
  }
  // The getters have run by now, and none of them has filled these three.
  EXPECT_EQ(selectJsonVcObj, nullptr);
  EXPECT_EQ(focusPreferencesVcObj, nullptr);
  EXPECT_EQ(blockedUrlsVcObj, nullptr);
}

TEST_F(ControllersTest, TheEndOfFocusWindowGetsThePopUpMenuLevelOnceOnly) {
  auto ending = getEndFocusModeWindowControllerObj();
  EXPECT_EQ(ending->window()->levelKey(), ui::WindowLevelKey::popUpMenu);
  // The quitting window has the same controller class and stays at the normal level, so the raised
  // level belongs to the end-of-focus window alone.
  EXPECT_EQ(getQuittingWindowObject()->window()->levelKey(), ui::WindowLevelKey::normal);

  // The level is changed by hand so that a second setting would show: had the getter set it again,
  // it would be back at popUpMenu instead of floating.
  ending->window()->setLevelKey(ui::WindowLevelKey::floating);
  EXPECT_EQ(getEndFocusModeWindowControllerObj(), ending);
  EXPECT_EQ(ending->window()->levelKey(), ui::WindowLevelKey::floating);
}

// ---- program instances

// Every variable of the list holding its controller, the self-stored ones stored as their screens do.
void makeEveryController() {
  // The results are dropped on purpose: the calls matter for the variables they fill.
  for (const FirstUse& c : firstUseControllers()) c.obj();
  for (const OnDemand& c : onDemandControllers()) c.get();
#define QV_SCREEN_MAKE_madeOnce(cls, var, getter, hook)
#define QV_SCREEN_MAKE_window(cls, var, getter, hook)
#define QV_SCREEN_MAKE_onDemand(cls, var, getter, hook)
#define QV_SCREEN_MAKE_windowOnDemand(cls, var, getter, hook)
#define QV_SCREEN_MAKE_scene(cls, var, getter, hook)
// There is no getter to call for this kind, so a plain view controller stands in the variable.
// That is enough, as heldControllers() looks only at whether the pointer is null.
#define QV_SCREEN_MAKE_selfStored(cls, var, getter, hook) var = std::make_shared<ui::ViewController>();
#define QV_SCREEN_PREFIX QV_SCREEN_MAKE_
  QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)
#undef QV_SCREEN_PREFIX
}

// The list's lines that hold a controller: every kind but a bare scene.
size_t controllerVariables() {
// A kind that holds a controller adds the text "+1" to the sum built below, and a bare scene adds
// nothing.
#define QV_SCREEN_COUNT_madeOnce(cls, var, getter, hook) +1
#define QV_SCREEN_COUNT_window QV_SCREEN_COUNT_madeOnce
#define QV_SCREEN_COUNT_onDemand QV_SCREEN_COUNT_madeOnce
#define QV_SCREEN_COUNT_windowOnDemand QV_SCREEN_COUNT_madeOnce
#define QV_SCREEN_COUNT_selfStored QV_SCREEN_COUNT_madeOnce
#define QV_SCREEN_COUNT_scene(cls, var, getter, hook)
#define QV_SCREEN_PREFIX QV_SCREEN_COUNT_
  // The list turns into one expression: two made-once entries and a scene give 0 +1 +1, which is
  // 2. The leading 0 keeps it valid for an empty list.
  return 0 QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY);
#undef QV_SCREEN_PREFIX
}

TEST_F(ControllersTest, ARelaunchStartsWithNoControllerMade) {
  makeEveryController();
  // A weak pointer, so that the test itself does not keep the old controller alive through the
  // relaunch.
  std::weak_ptr<ViewController> old = mainViewControllerObj();
  // Makes sure the relaunch has everything to drop: a controller that makeEveryController() missed
  // would make the counts differ.
  EXPECT_EQ(heldControllers().size(), controllerVariables());

  ASSERT_TRUE(h.restart());
  EXPECT_EQ(heldControllers(), std::vector<std::string>{});
  auto fresh = mainViewControllerObj();
  // If the old controller is gone, lock() gives null and this checks that there is a new one; if
  // something still holds it, this checks that the new one is another object.
  EXPECT_NE(fresh, old.lock());
  // Making the controller does not load its view.
  EXPECT_FALSE(fresh->isViewLoaded());
}

// ---- the focus window

TEST_F(ControllersTest, TheAbortScreenReplacesTheStartScreenInTheSameWindow) {
  logToFile();
  // "Deep work" is the one type that is on, at index 1. The abort screen is shown without
  // arguments and has to find that name and index in this list.
  arrFocusType = {focusType("Reading"), focusType("Deep work", true)};

  showStartingFocusMode(1, "Deep work");
  auto wc = startingFocusWindowControllerObj();
  ui::Window* window = wc->window();
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(wc->contentViewController(), startingFocusModeVcObj());
  EXPECT_EQ(startingFocusModeVcObj()->focusType, "Deep work");
  EXPECT_EQ(startingFocusModeVcObj()->focusIndex, 1);

  showAbortingFocusModeVc();
  EXPECT_EQ(wc->window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(wc->contentViewController(), abortingFocusModeVcObj());
  EXPECT_EQ(window->contentView()->identifier(), "abortingFocusModeVc");
  // The start screen's controller lives on, but its view has left the window.
  EXPECT_EQ(startingFocusModeVcObj()->view()->window(), nullptr);
  EXPECT_EQ(abortingFocusModeVcObj()->focusName, "Deep work");
  EXPECT_EQ(abortingFocusModeVcObj()->focusIndex, 1);

  EXPECT_EQ(h.debugLog(),
            (std::vector<std::string>{"Showing Starting Focus Mode view", "Showing Abort focus mode view"}));
  // One activation for each of the two screens shown.
  EXPECT_EQ(h.platformOperations("activate").size(), 2u);
}

TEST_F(ControllersTest, WithoutItsScreenTheWindowShowsEmptyAndTheApplicationStillActivates) {
  // A scene of the wrong class leaves the abort screen's variable null, so the window is shown
  // with no content controller.
  mainStoryboard().registerScene("abortingFocusModeVc", [] { return std::make_shared<blankController>(); });
  showAbortingFocusModeVc();
  EXPECT_EQ(abortingFocusModeVcObj(), nullptr);
  EXPECT_TRUE(startingFocusWindowControllerObj()->window()->isVisible());
  EXPECT_EQ(startingFocusWindowControllerObj()->contentViewController(), nullptr);
  EXPECT_EQ(h.platformOperations("activate").size(), 1u);
}

// The screen starts its wait, so it needs the machine.
TEST_F(ControllersTest, AbortingFocusModeVcResetTakesTheLastTypeThatIsOn) {
  struct Case {
    const char* what;
    std::vector<focusTypeEntry> types;
    std::string name;
    int64_t index;
  };
  focusTypeEntry unnamedOn{.isOn = true};
  // The value 1 is given as an integer and not as a boolean; the last case expects such a type to
  // count as off.
  focusTypeEntry onAsNumber =
      readFocusType({{"name", os::Value::string("Numbers")}, {"isOn", os::Value::integer(1)}});
  // With A and B on and C off, the last one on is B at index 1. Where none is on the index is -1
  // and the name empty. A type that is on without a name still gives its index, so an empty name
  // alone does not mean that none is on.
  const Case cases[] = {
      {"none on", {focusType("A"), focusType("B")}, "", -1},
      {"one on", {focusType("A"), focusType("B", true)}, "B", 1},
      {"the last of several", {focusType("A", true), focusType("B", true), focusType("C")}, "B", 1},
      {"on without a name", {focusType("A", true), unnamedOn}, "", 1},
      {"an integer is not on", {onAsNumber}, "", -1},
  };
  for (const Case& c : cases) {
    resetProgramState();
    arrFocusType = c.types;
    abortingFocusModeVc screen;
    // Set beforehand so that a reset that left the name alone when no type is on would be seen.
    screen.focusName = "stale";
    screen.ResetData();
    EXPECT_EQ(screen.focusName, c.name) << c.what;
    EXPECT_EQ(screen.focusIndex, c.index) << c.what;
  }
}

// ---- the Pomodoro list

TEST_F(ControllersTest, ThePomodoroListIsRefilledOnlyWhileTheLoadedWindowShowsItsScreen) {
  auto wc = pomodoroWindowControllerObj();
  auto screen = pomodoroVcObj();
  auto other = std::make_shared<ui::ViewController>();
  // Loads the view, so that the pop-up button used on the next line exists.
  screen->view();
  screen->popUpBtnFocusType->addItem("stale");
  // The second entry has no name and the third has a number for one. Both are missing from the
  // expected titles, so the list's items do not match arrFocusType index for index.
  arrFocusType = {focusType("Reading"), focusTypeEntry{.isOn = false},
                  readFocusType({{"name", os::Value::integer(3)}}), focusType("Deep work")};
  using Titles = std::vector<std::string>;
  struct Step {
    const char* what;
    std::function<void()> change;
    Titles items;
  };
  // The steps build on one another and must stay in this order. The flag is off first; then it is
  // on but the window hidden; then the window is back with another screen; the last step puts the
  // right screen in, and only then do the conditions hold together.
  const Step steps[] = {
      {"not loaded",
       [&] {
         wc->setContentViewController(screen);
         wc->showWindow();
         // Loading the screen sets the flag; as it stood before.
         isPomodoroWindowLodded = false;
       },
       {"stale"}},
      {"hidden",
       [&] {
         isPomodoroWindowLodded = true;
         wc->window()->orderOut();
       },
       {"stale"}},
      {"another screen",
       [&] {
         wc->setContentViewController(other);
         wc->showWindow();
       },
       {"stale"}},
      {"showing it", [&] { wc->setContentViewController(screen); }, {"Reading", "Deep work"}},
  };
  for (const Step& s : steps) {
    s.change();
    // Each showing refills the list itself; only the refill asked for here is looked at.
    screen->popUpBtnFocusType->removeAllItems();
    // The marker goes in after the step's change. If it is still there after the call, nothing was
    // refilled; a refill replaces it with the types' names.
    screen->popUpBtnFocusType->addItem("stale");
    resetPomodoroVcFocusListIfNeeded();
    EXPECT_EQ(screen->popUpBtnFocusType->itemTitles(), s.items) << s.what;
  }
}

// A refill keeps the type that was shown, wherever the list moved it; a type that is gone leaves
// the default type selected, as nothing was chosen among those left.
TEST(PomodoroVcRefill, KeepsTheSelectedTypeElseTakesTheDefault) {
  focusTypeEntry anarchy = focusType("Anarchy");
  anarchy.isDefault = true;
  using Types = std::vector<focusTypeEntry>;
  struct Case {
    const char* what;
    Types before;
    int selected;  // the item selected before the refill, -1 for none
    Types after;
    const char* expected;  // the selected title after it, empty for none
  };
  // In the second case B is selected at index 1 and "New" moves it to 2: keeping the index would
  // select A, so the title decides. In the fourth B itself is gone, and the default type at the
  // end is taken, not C, which moved into B's place. Without a default, the first type left is
  // selected.
  const Case cases[] = {
      {"nothing selected yet: the first", {}, -1, {focusType("A"), focusType("B"), anarchy}, "A"},
      {"a type added above",
       {focusType("A"), focusType("B"), anarchy},
       1,
       {focusType("New"), focusType("A"), focusType("B"), anarchy},
       "B"},
      {"the type above removed",
       {focusType("A"), focusType("B"), focusType("C"), anarchy},
       2,
       {focusType("B"), focusType("C"), anarchy},
       "C"},
      {"the type itself removed",
       {focusType("A"), focusType("B"), focusType("C"), anarchy},
       1,
       {focusType("A"), focusType("C"), anarchy},
       "Anarchy"},
      {"gone, and no default type", {focusType("A"), focusType("B")}, 1, {focusType("A")}, "A"},
      {"no type left", {focusType("A"), anarchy}, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This test has no fixture, and the loop reuses the program's global state, so it is cleared
    // before each case.
    resetProgramState();
    pomodoroVc screen;
    screen.view();
    ui::PopUpButton& popUp = *screen.popUpBtnFocusType;
    arrFocusType = c.before;
    // The first refill puts in the items that can be selected, and the second, after the list has
    // changed, is the one under test.
    screen.reFillFocusTypeList();
    // With -1 no item is selected by hand. The list is empty in that case, so the next refill has
    // no earlier title to keep.
    if (c.selected >= 0) popUp.selectItem(c.selected);
    arrFocusType = c.after;
    screen.reFillFocusTypeList();
    EXPECT_EQ(popUp.titleOfSelectedItem(), c.expected);
    if (*c.expected) {
      // The index points into arrFocusType and not into the pop-up's items, so it is checked by
      // the name found there.
      std::optional<size_t> starts = screen.selectedFocusIndex();
      ASSERT_TRUE(starts);
      EXPECT_EQ(arrFocusType[*starts].name, c.expected);
    } else {
      EXPECT_EQ(popUp.indexOfSelectedItem(), -1);
    }
  }
}

// ---- cover windows

TEST_F(ControllersTest, HidingCoverWindowsWithNoneChangesNothing) {
  // The blocking window is not in arrWindows, so hiding the cover windows must leave it visible
  // and attached to its controller.
  ui::Window* blocking = mainWindowControllerObj()->window();
  blocking->makeKeyAndOrderFront();
  hideBlankWindowInSecondaryMonitor();
  EXPECT_TRUE(arrWindows.empty());
  EXPECT_TRUE(blocking->isVisible());
  EXPECT_EQ(mainWindowControllerObj()->window(), blocking);
}

TEST_F(ControllersTest, HidingCoverWindowsOrdersThemOutDetachesTheirControllersAndEmptiesTheList) {
  // Holds the controllers beyond the call, so that their side of the link can be checked after the
  // windows are let go.
  std::vector<std::shared_ptr<ui::WindowController>> controllers;
  for (int i = 0; i < 2; ++i) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1920, 1080), ui::StyleMask::borderless);
    window->setContentViewController(
        mainStoryboard().instantiateController<blankController>("blankController"));
    controllers.push_back(std::make_shared<ui::WindowController>(window));
    arrWindows.push_back(resetWin(window));
  }
  // A window without a controller is in the list too: hiding must cope with having nothing to
  // detach.
  auto bare = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 100), ui::StyleMask::borderless);
  bare->orderFront();
  arrWindows.push_back(bare);
  // A copy of the pointers keeps the windows alive once arrWindows is emptied, so their state can
  // still be read.
  std::vector<std::shared_ptr<ui::Window>> shown = arrWindows;

  hideBlankWindowInSecondaryMonitor();
  EXPECT_TRUE(arrWindows.empty());
  for (const auto& w : shown) {
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowController(), nullptr);
  }
  // The link is cut on both sides: the window has no controller, checked above, and the controller
  // no window.
  for (const auto& wc : controllers) EXPECT_EQ(wc->window(), nullptr);
}

TEST_F(ControllersTest, ResetWinPreparesTheVeryWindowItIsGiven) {
  // Prepared first, so that the window under test has another one at its level to be placed
  // behind.
  auto front = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 100), ui::StyleMask::borderless);
  resetWin(front);
  auto window = std::make_shared<ui::Window>(ui::Rect(1680, 0, 1920, 1080), ui::StyleMask::borderless);
  // Starts with another behaviour, so the check below shows that the old value is replaced and not
  // added to.
  window->collectionBehavior = ui::CollectionBehavior::stationary;

  EXPECT_EQ(resetWin(window), window);
  EXPECT_EQ(window->collectionBehavior, ui::CollectionBehavior::canJoinAllSpaces);
  EXPECT_EQ(window->levelKey(), ui::WindowLevelKey::maximumWindow);
  EXPECT_FALSE(window->canHide);
  EXPECT_TRUE(window->excludedFromWindowsMenu);
  EXPECT_FALSE(window->hidesOnDeactivate);
  EXPECT_FALSE(window->isRestorable);
  EXPECT_EQ(window->animationBehavior, ui::AnimationBehavior::none);
  EXPECT_EQ(window->backgroundColor, ui::Color::clear());
  // Shown, behind the other window of its level.
  EXPECT_TRUE(window->isVisible());
  // The front window comes first in this list although it was prepared earlier, so the later
  // window went to the back of its level.
  EXPECT_EQ(ui::Application::shared().visibleWindows(),
            (std::vector<ui::Window*>{front.get(), window.get()}));
  // Its cursor rectangles and pending events were discarded: a click that comes after still lands.
  int clicks = 0;
  auto button = ui::Button::make("Skip");
  button->setFrame(ui::Rect(10, 10, 80, 30));
  button->setAction([&](ui::Control&) { ++clicks; });
  window->contentView()->addSubview(button);
  // The point (20, 20) lies inside the button, which spans 10 to 90 across and 10 to 40 down.
  // Press and release together make one click.
  ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseDown, {20, 20}, window.get()));
  ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseUp, {20, 20}, window.get()));
  EXPECT_EQ(clicks, 1);

  // A null window is handed back as null, so a caller may pass one.
  EXPECT_EQ(resetWin(nullptr), nullptr);
}

}  // namespace
}  // namespace app
