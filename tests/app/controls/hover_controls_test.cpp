// The pointer-feedback controls: the hand-cursor buttons, the underlined link button, the padded
// action button and the hover box that doubles as a focus-type row of the status-bar menu.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/Button.h"
#include "app/controls/commonWindowController.h"
#include "app/controls/cursorButton.h"
#include "app/controls/customBox.h"
#include "app/controls/underLineButton.h"
#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/cursor.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

// A plain view that counts what its subviews pass on to it.
class Recorder : public ui::View {
 public:
  using ui::View::View;
  // None of these four overrides calls the base class, so an event that climbs to this view stops
  // here. `events` then holds what reached it, in order of arrival, and an empty list shows that
  // the views below kept everything.
  void mouseEntered(const ui::Event&) override { events.push_back("entered"); }
  void mouseExited(const ui::Event&) override { events.push_back("exited"); }
  void mouseDown(const ui::Event&) override { events.push_back("down"); }
  void mouseUp(const ui::Event&) override { events.push_back("up"); }
  std::vector<std::string> events;
};

// gtest builds a new fixture object for each test, so each one starts with its own harness. The
// helpers drive the controls through the shared application object, which means hover and click
// results come from tracking areas and event delivery rather than from direct calls to the
// handlers.
class HoverControlsTest : public ::testing::Test {
 protected:
  // A shown, key window 400 x 300 whose content holds `views`.
  std::shared_ptr<ui::Window> windowWith(const std::vector<std::shared_ptr<ui::View>>& views) {
    auto w = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 300));
    for (const auto& v : views) w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront();
    return w;
  }
  void pointerAt(ui::Window& w, double x, double y) { ui::Application::shared().movePointer(&w, {x, y}); }
  // A null window stands for a pointer that is over no window at all; the point given with it does
  // not matter to these tests.
  void pointerOut() { ui::Application::shared().movePointer(nullptr, {0, 0}); }
  // A left click at a point of the window's content.
  void clickAt(ui::Window& w, double x, double y) {
    // Both events carry the same point and window, and go in this order because a row can treat
    // its press differently from its release.
    ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseDown, {x, y}, &w));
    ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseUp, {x, y}, &w));
  }

  support::Harness h{support::bareProgram()};
};

// Fields not named here keep their defaults, so a test states just the name and whether the type
// is running.
focusTypeEntry focusType(const std::string& name, bool on = false) { return {.name = name, .isOn = on}; }

// For tests that call mouseEntered directly. The position and the null window are fillers, since
// those tests look at what the call itself does to the boxes.
ui::Event anEvent() { return ui::Event::mouse(ui::EventType::mouseEntered, {0, 0}, nullptr); }

// ---- the buttons

TEST_F(HoverControlsTest, EveryCursorButtonShowsTheHandOnlyWhileThePointerIsOverItAndKeepsTheEvents) {
  // Holds a factory instead of a finished button, so that each button is built inside its own
  // round of the loop. The return type also makes the compiler check that the link button and the
  // action button can stand in for a cursorButton.
  struct Case {
    const char* what;
    std::function<std::shared_ptr<cursorButton>()> make;
  };
  const Case cases[] = {
      {"cursorButton", [] { return cursorButton::make("OK"); }},
      {"underLineButton", [] { return underLineButton::make("Reset password"); }},
      {"Button", [] { return Button::make("Start"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The superview records events, so that an enter or exit the button failed to keep would show
    // up in its list.
    auto parent = std::make_shared<Recorder>(ui::Rect(0, 0, 400, 300));
    auto button = c.make();
    button->setFrame(ui::Rect(20, 20, 80, 30));
    parent->addSubview(button);
    auto window = windowWith({parent});

    // A fatal check, because the next line indexes element 0 and would read past the end of an
    // empty list.
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    EXPECT_EQ(button->trackingAreas()[0]->options, 641u);
    EXPECT_EQ(ui::currentCursor(), ui::Cursor::arrow);
    // The button covers x 20 to 100 and y 20 to 50, so (60, 35) and (70, 40) are inside it and
    // (150, 150) is outside.
    pointerAt(*window, 60, 35);
    EXPECT_EQ(ui::currentCursor(), ui::Cursor::pointingHand);
    pointerAt(*window, 70, 40);  // still inside: nothing new
    EXPECT_EQ(ui::currentCursor(), ui::Cursor::pointingHand);
    pointerAt(*window, 150, 150);
    EXPECT_EQ(ui::currentCursor(), ui::Cursor::arrow);
    // Two moves inside and one out have produced an enter and an exit by now, and neither may have
    // climbed to the superview.
    EXPECT_EQ(parent->events, std::vector<std::string>{});
    // The cursor and the pointer belong to the shared application and outlive this round. Taking
    // the pointer out and the window down lets the next button start from the arrow that the loop
    // checks first.
    pointerOut();
    window->orderOut();
  }
}

TEST_F(HoverControlsTest, TheTrackingAreaFollowsTheButtonsSize) {
  auto button = cursorButton::make("OK");  // woken while it has no size
  auto window = windowWith({button});
  // The frame is set after the button is in its window, so a tracking area fixed at creation would
  // stay empty. The button now spans x 100 to 160: 150 is inside and 170 is outside.
  button->setFrame(ui::Rect(100, 100, 60, 20));

  pointerAt(*window, 150, 110);
  EXPECT_EQ(ui::currentCursor(), ui::Cursor::pointingHand);
  pointerAt(*window, 170, 110);
  EXPECT_EQ(ui::currentCursor(), ui::Cursor::arrow);
  // Widened to 100, the button reaches x 200, so the same point at 170 now falls inside. The
  // pointer is sent there again before the check, so the test does not depend on a resize alone
  // changing the cursor.
  button->setFrameSize({100, 20});
  pointerAt(*window, 170, 110);
  EXPECT_EQ(ui::currentCursor(), ui::Cursor::pointingHand);
}

TEST_F(HoverControlsTest, UnderLineButtonRendersEveryTitleCentredUnderlinedInTheLabelColour) {
  auto link = underLineButton::make("Reset password");
  // Builds the whole expected string for comparison by value. One run carries the text and its
  // colour, while the alignment belongs to the string and not to the run.
  auto expected = [](const std::string& text, ui::Color color) {
    ui::AttributedString s;
    s.append(ui::TextRun{text, color, std::nullopt, true});
    s.alignment = ui::TextAlignment::center;
    return s;
  };
  EXPECT_EQ(link->title(), "Reset password");
  EXPECT_EQ(link->attributedTitle(), expected("Reset password", ui::Color::label()));

  // A new title must rebuild the attributed one as well; if it kept the old runs, the plain title
  // would be right and the drawn text stale.
  link->setTitle("Edit focus modes");
  EXPECT_EQ(link->title(), "Edit focus modes");
  EXPECT_EQ(link->attributedTitle(), expected("Edit focus modes", ui::Color::label()));
  EXPECT_EQ(link->displayText(), "Edit focus modes");
}

TEST_F(HoverControlsTest, UnderLineButtonSwitchesBetweenTheDisabledAndTheEnabledLook) {
  auto link = underLineButton::make("Reset");
  link->setDisable("Reset in 24 hours");
  EXPECT_FALSE(link->isEnabled());
  EXPECT_EQ(link->title(), "Reset in 24 hours");
  ASSERT_TRUE(link->attributedTitle());
  // A copy, because setEnable below replaces the link's attributed title and the disabled look is
  // still needed for the comparison at the end.
  const ui::AttributedString disabled = *link->attributedTitle();
  ASSERT_EQ(disabled.runs.size(), 1u);
  EXPECT_EQ(disabled.runs[0].foregroundColor, ui::Color::secondaryLabel());
  EXPECT_TRUE(disabled.runs[0].underline);
  EXPECT_EQ(disabled.alignment, ui::TextAlignment::center);

  link->setEnable("Reset in 24 hours");
  EXPECT_TRUE(link->isEnabled());
  ASSERT_TRUE(link->attributedTitle());
  ui::AttributedString enabled = *link->attributedTitle();
  EXPECT_EQ(enabled.string(), disabled.string());
  EXPECT_EQ(enabled.runs[0].foregroundColor, ui::Color::label());
  // Recolouring the enabled copy and comparing the whole strings checks every other attribute at
  // once, so a difference added later is caught without naming it here.
  enabled.runs[0].foregroundColor = ui::Color::secondaryLabel();
  EXPECT_EQ(enabled, disabled);  // the colour is the only difference
}

TEST_F(HoverControlsTest, ButtonAddsTheWholePaddingToThePlainButtonsSize) {
  struct Case {
    const char* title;
    double horizontal, vertical;
  };
  // Unequal padding (10 and 4) would expose swapped axes, the empty title shows that padding does
  // not depend on there being text, and zero padding must give exactly the plain size.
  const Case cases[] = {{"Start focus", 30, 30}, {"", 30, 30}, {"Let's do it", 10, 4}, {"Go", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Button big(c.title);
    big.horizontalPadding = c.horizontal;
    big.verticalPadding = c.vertical;
    // The plain button has the same title, so the difference in size is the padding alone. The
    // padding is the total for an axis: 30 adds 30 to the width, not 30 on each side.
    ui::Button plain(c.title);
    ui::Size p = plain.intrinsicContentSize();
    EXPECT_EQ(big.intrinsicContentSize(), (ui::Size{p.width + c.horizontal, p.height + c.vertical}));
  }
  EXPECT_EQ(Button("Start").horizontalPadding, 30.0);
  EXPECT_EQ(Button("Start").verticalPadding, 30.0);
}

// ---- the hover box

TEST_F(HoverControlsTest, ThePointerHighlightsOneBoxAtATime) {
  // Box a covers y 10 to 50 and box b y 60 to 100, both over x 10 to 110. So (50, 30) hits a, (50,
  // 80) hits b and (300, 250) hits neither.
  auto a = customBox::make(ui::Rect(10, 10, 100, 40));
  auto b = customBox::make(ui::Rect(10, 60, 100, 40));
  auto window = windowWith({a, b});
  ASSERT_EQ(a->trackingAreas().size(), 1u);
  EXPECT_EQ(a->trackingAreas()[0]->options, 641u);
  // The variable holds a weak reference, so it is read through lock(), which gives null both when
  // nothing was remembered and when the remembered box is gone.
  EXPECT_EQ(currentHoverBox.lock(), nullptr);

  pointerAt(*window, 50, 30);
  EXPECT_EQ(a->fillColor(), ui::Color::quaternaryLabel());
  EXPECT_EQ(b->fillColor(), ui::Color::clear());
  EXPECT_EQ(currentHoverBox.lock(), a);

  pointerAt(*window, 50, 80);
  EXPECT_EQ(a->fillColor(), ui::Color::clear());
  EXPECT_EQ(b->fillColor(), ui::Color::quaternaryLabel());
  EXPECT_EQ(currentHoverBox.lock(), b);

  pointerAt(*window, 300, 250);
  EXPECT_EQ(b->fillColor(), ui::Color::clear());
  EXPECT_EQ(currentHoverBox.lock(), b);  // leaving does not forget it
}

TEST_F(HoverControlsTest, EnteringAnotherBoxWithoutAnExitClearsTheFirst) {
  auto a = customBox::make(ui::Rect(10, 10, 100, 40));
  auto b = customBox::make(ui::Rect(10, 60, 100, 40));
  auto window = windowWith({a, b});
  // Direct calls leave out the exit that a moving pointer would bring to a. The clearing of a must
  // therefore come from b's own entry, which finds a through currentHoverBox.
  a->mouseEntered(anEvent());
  b->mouseEntered(anEvent());
  EXPECT_EQ(a->fillColor(), ui::Color::clear());
  EXPECT_EQ(b->fillColor(), ui::Color::quaternaryLabel());
  EXPECT_EQ(currentHoverBox.lock(), b);
}

TEST_F(HoverControlsTest, EnteringTheRememberedBoxAgainTouchesNoOtherBox) {
  auto a = customBox::make(ui::Rect(10, 10, 100, 40));
  auto b = customBox::make(ui::Rect(10, 60, 100, 40));
  auto window = windowWith({a, b});
  // In and out again leaves b cleared but still remembered, which is the state this test needs.
  pointerAt(*window, 50, 80);
  pointerAt(*window, 300, 250);
  // Blue is neither the highlight nor the cleared fill, so any touch by the hover code would be
  // visible.
  a->setFillColor(ui::Color::systemBlue());  // drawn by someone else meanwhile

  pointerAt(*window, 50, 80);
  EXPECT_EQ(b->fillColor(), ui::Color::quaternaryLabel());
  EXPECT_EQ(a->fillColor(), ui::Color::systemBlue());
  EXPECT_EQ(currentHoverBox.lock(), b);
}

TEST_F(HoverControlsTest, TheBaseHandlingComesFirstSoOnlyTheInnerOfNestedBoxesStaysHighlighted) {
  auto parent = std::make_shared<Recorder>(ui::Rect(0, 0, 400, 300));
  auto row = customBox::make(ui::Rect(10, 10, 300, 40));
  auto inner = customBox::make(ui::Rect(200, 5, 90, 30));
  row->addSubview(inner);
  parent->addSubview(row);
  auto window = windowWith({parent});

  // The inner box sits at x 210 to 300 and y 15 to 45 in the window, so this point is in both
  // boxes. The inner entry is first passed up to the row, which highlights and is remembered; then
  // the inner box highlights itself and clears the row as the previously remembered one.
  pointerAt(*window, 250, 30);
  EXPECT_EQ(inner->fillColor(), ui::Color::quaternaryLabel());
  EXPECT_EQ(row->fillColor(), ui::Color::clear());
  EXPECT_EQ(currentHoverBox.lock(), inner);
  // The row's own entry and the inner box's, each passed on to the row's superview.
  EXPECT_EQ(parent->events, (std::vector<std::string>{"entered", "entered"}));

  // The pointer never left the row, so the row gets no new entry to highlight it again, and the
  // inner box stays remembered after its exit.
  pointerAt(*window, 50, 30);  // out of the inner box, still in the row
  EXPECT_EQ(inner->fillColor(), ui::Color::clear());
  EXPECT_EQ(row->fillColor(), ui::Color::clear());
  EXPECT_EQ(currentHoverBox.lock(), inner);
}

TEST_F(HoverControlsTest, ABoxNoLongerHeldIsForgottenAndARelaunchForgetsTheBox) {
  {
    // The box is added to no view, so this pointer is its sole owner and the end of the scope
    // destroys it.
    auto gone = customBox::make(ui::Rect(10, 10, 100, 40));
    gone->mouseEntered(anEvent());
    EXPECT_EQ(currentHoverBox.lock(), gone);
  }
  EXPECT_EQ(currentHoverBox.lock(), nullptr);
  auto kept = customBox::make(ui::Rect(10, 10, 100, 40));
  kept->mouseEntered(anEvent());
  EXPECT_EQ(currentHoverBox.lock(), kept);

  // `kept` is still alive here, so a null result can come from the reset and not from an expired
  // reference.
  resetProgramState();
  EXPECT_EQ(currentHoverBox.lock(), nullptr);
}

TEST_F(HoverControlsTest, ABoxThatIsNotARowPassesItsClickOnAndOpensNothing) {
  auto parent = std::make_shared<Recorder>(ui::Rect(0, 0, 400, 300));
  auto box = customBox::make(ui::Rect(10, 10, 100, 40));
  parent->addSubview(box);
  auto window = windowWith({parent});
  // The list has an entry, so a box wrongly handled as a row would have a type to act on.
  arrFocusType = {focusType("Reading")};

  clickAt(*window, 50, 30);
  EXPECT_EQ(parent->events, (std::vector<std::string>{"down", "up"}));
  EXPECT_FALSE(screenControllers().startingFocusWindowControllerObj.made);
  EXPECT_TRUE(h.platformOperations("activate").empty());
}

// ---- the focus-type rows

class HoverFocusRowTest : public HoverControlsTest {
 protected:
  // Clicks a row showing entry `index`. With `alert`, answers the alert that must come and returns
  // its message; without, any alert fails the test.
  std::string clickRow(int64_t index, bool alert = false) {
    // Builds a new window and row for each call, so tests can click in a loop. The caller must
    // fill arrFocusType first, because the row's tag is taken as an index into that list.
    auto parent = std::make_shared<Recorder>(ui::Rect(0, 0, 400, 300));
    auto row = customBox::make(ui::Rect(10, 10, 300, 40));
    row->isTableView = true;
    row->tagValue = index;
    parent->addSubview(row);
    auto window = windowWith({parent});
    std::string message;
    bool alerted = false;
    if (alert)
      h.answerNextAlertWith([&](ui::Alert& a) {
        // The handler writes to locals of this function by reference, so it has to run before the
        // function returns. The check after the click confirms that it did. EXPECT is used because
        // gtest's ASSERT macros do not compile in functions that return a value.
        alerted = true;
        message = a.messageText;
        EXPECT_EQ(a.informativeText, "");
        EXPECT_EQ(a.buttonTitles(), std::vector<std::string>{"OK"});  // only the default button
        return 0;
      });
    clickAt(*window, 100, 30);
    EXPECT_EQ(alerted, alert);
    // Copied out because the recorder is destroyed when this function returns.
    rowEvents = parent->events;
    window->orderOut();
    return message;
  }
  bool focusWindowMade() const { return screenControllers().startingFocusWindowControllerObj.made; }
  std::vector<std::string> rowEvents;
};

TEST_F(HoverFocusRowTest, ARowKeepsItsMouseDownButPassesItsMouseUpOn) {
  arrFocusType = {focusType("Reading")};
  clickRow(0);
  EXPECT_EQ(rowEvents, std::vector<std::string>{"up"});
}

TEST_F(HoverFocusRowTest, TheRunningTypesRowOpensTheAbortScreenNeverTheAlert) {
  arrFocusType = {focusType("Reading"), focusType("Deep work", true)};
  // An empty result together with the default `alert` argument means that no alert came up:
  // clicking the type that is itself running is not treated as a conflict.
  EXPECT_EQ(clickRow(1), "");
  auto wc = startingFocusWindowControllerObj();
  ASSERT_TRUE(wc->window()->isVisible());
  EXPECT_EQ(wc->contentViewController(), abortingFocusModeVcObj());
  EXPECT_EQ(abortingFocusModeVcObj()->focusName, "Deep work");
  EXPECT_EQ(h.platformOperations("activate").size(), 1u);
}

TEST_F(HoverFocusRowTest, AnotherRowWhileATypeRunsOnlyShowsTheAlert) {
  struct Case {
    const char* what;
    nlohmann::json config;
    std::string message;
  };
  const std::string builtIn =
      "A focus mode is already running. Please abort the running focus mode to start a new one.";
  const Case cases[] = {
      {"no texts", nlohmann::json::object(), builtIn},
      {"the document's text",
       {{"focusInfo", {{"focusAlreadyRunningText", "Stop the other one first."}}}},
       "Stop the other one first."},
      {"a text that is not a string", {{"focusInfo", {{"focusAlreadyRunningText", 7}}}}, builtIn},
      {"a section that is not an object", {{"focusInfo", "Stop"}}, builtIn},
      {"the text outside its section", {{"focusAlreadyRunningText", "Stop"}}, builtIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The configuration is replaced whole in each round, so no text from an earlier case is left
    // to be found. Only a string inside the focusInfo object may take the place of the built-in
    // message.
    configjson = c.config;
    // Index 1 is running and row 2 is clicked, so the click is on a different type from the
    // running one.
    arrFocusType = {focusType("Reading"), focusType("Deep work", true), focusType("Meetings")};
    EXPECT_EQ(clickRow(2, true), c.message);
    EXPECT_FALSE(focusWindowMade());
  }
  EXPECT_TRUE(h.platformOperations("activate").empty());
}

TEST_F(HoverFocusRowTest, WithNoTypeRunningTheRowOpensTheStartScreenForItsIndexAndName) {
  struct Case {
    const char* what;
    focusTypeEntry clicked;
    std::string name;
  };
  const Case cases[] = {
      {"a named type", focusType("Deep work"), "Deep work"},
      {"no name", focusTypeEntry{.isOn = false}, ""},
      {"a name that is not a text", readFocusType({{"name", os::Value::integer(3)}}), ""},
      {"an isOn that is not a Boolean counts as off",
       readFocusType({{"name", os::Value::string("Numbers")}, {"isOn", os::Value::integer(1)}}), "Numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The middle entry holds the string "true" as its isOn, which must count as off. Were it taken
    // as running, the click on row 2 would raise the alert and clickRow would fail.
    arrFocusType = {focusType("Reading"), readFocusType({{"isOn", os::Value::string("true")}}), c.clicked};
    EXPECT_EQ(clickRow(2), "");
    auto wc = startingFocusWindowControllerObj();
    ASSERT_TRUE(wc->window()->isVisible());
    EXPECT_EQ(wc->contentViewController(), startingFocusModeVcObj());
    EXPECT_EQ(startingFocusModeVcObj()->focusIndex, 2);
    EXPECT_EQ(startingFocusModeVcObj()->focusType, c.name);
    // The same window controller serves the next round too. Hiding its window makes that round's
    // visibility check depend on its own click.
    wc->window()->orderOut();
  }
}

TEST_F(HoverFocusRowTest, ARowBeyondTheListDoesNothing) {
  // The list has two entries, so 2 is just past the end and -1 is below the start.
  for (int64_t index : {2, -1}) {
    SCOPED_TRACE(index);
    // Entry 0 is running, so an index let through by mistake could also show itself as an alert,
    // which clickRow rejects.
    arrFocusType = {focusType("Reading", true), focusType("Deep work")};
    EXPECT_EQ(clickRow(index), "");
    EXPECT_FALSE(focusWindowMade());
  }
  // With an empty list even index 0 is out of range.
  arrFocusType.clear();
  EXPECT_EQ(clickRow(0), "");
  EXPECT_FALSE(focusWindowMade());
  EXPECT_TRUE(h.platformOperations("activate").empty());
}

}  // namespace
}  // namespace app
