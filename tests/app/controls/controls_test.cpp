// The small control classes: the editing shortcuts, the field that cannot be pasted into, the text
// view that refuses pastes, the centred text, the mouse-transparent field, the key-capable
// borderless window, the cover window's content and the view helpers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/CustomTextField.h"
#include "app/controls/CustomTextFieldCell.h"
#include "app/controls/CustomWindow.h"
#include "app/controls/Editing.h"
#include "app/controls/PasteView.h"
#include "app/controls/blankController.h"
#include "app/controls/ignoreMouseTextField.h"
#include "app/controls/view_extensions.h"
#include "app/main_storyboard.h"
#include "app/shared/state.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

using ui::ModifierFlags::capsLock;
using ui::ModifierFlags::command;
using ui::ModifierFlags::control;
using ui::ModifierFlags::option;
using ui::ModifierFlags::shift;

// Drives the controls by direct calls and through the harness, and compares the state they leave
// behind. Tests that need focus or key handling put their views into a key window through the
// fixture's helper, then send events or actions and read back the text, selection, pasteboard or
// log. The pasteboard and the application are shared between the controls, so tests set the state
// they rely on before acting. The geometry tests need no harness: they build view trees and check
// frames before and after a layout pass.
class ControlsTest : public ::testing::Test {
 protected:
  // A shown, key window holding `views` back to front; the last one that accepts becomes the
  // first responder.
  std::shared_ptr<ui::Window> windowWith(const std::vector<std::shared_ptr<ui::View>>& views) {
    // A view joins the window before it is offered the focus, and later views lie in front, so the
    // order of the argument decides both stacking and first responder.
    auto w = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 300));
    for (const auto& v : views) {
      w->contentView()->addSubview(v);
      w->makeFirstResponder(v.get());
    }
    w->makeKeyAndOrderFront();
    return w;
  }

  support::Harness h{support::bareProgram()};
};

// The character is passed twice and the remaining arguments are constant, so events from here
// differ in text and modifier flags alone.
ui::Event keyDown(const std::string& chars, uint64_t flags) {
  return ui::Event::key(ui::EventType::keyDown, 0, chars, flags, nullptr, chars);
}

// ---- Editing

TEST_F(ControlsTest, EditingHandlesExactlyCommandAndCommandShiftShortcuts) {
  auto field = std::make_shared<Editing>("hello");
  field->setEditable(true);
  auto window = windowWith({field});
  std::vector<std::string> sent;
  // The window records these two actions instead of changing any text, which is why the undo and
  // redo cases expect the field to stay as it was.
  window->setActionHandler("undo:", [&](void*) { sent.push_back("undo"); });
  window->setActionHandler("redo:", [&](void*) { sent.push_back("redo"); });

  // The fields after handled describe the state once the key has been offered. A range is a start
  // and a length: {0, 5} covers all of hello, {1, 3} covers ell, and {1, 0} is a bare caret.
  struct Case {
    const char* what;
    std::string key;
    uint64_t flags;
    bool handled;
    std::string text;
    ui::TextRange selection;
    std::string pasteboard;
    std::vector<std::string> sent;
  };
  // Each case starts from hello with ell selected and clip on the pasteboard. Cutting leaves h and
  // o with the caret at 1; pasting puts clip between them, so the caret ends at 1 + 4 = 5. Adding
  // Option, Control or Caps Lock to Command makes the shortcut unhandled, and unhandled keys must
  // leave text, selection and pasteboard untouched.
  const Case cases[] = {
      {"Cmd-A selects all", "a", command, true, "hello", {0, 5}, "clip", {}},
      {"Cmd-C", "c", command, true, "hello", {1, 3}, "ell", {}},
      {"Cmd-X", "x", command, true, "ho", {1, 0}, "ell", {}},
      {"Cmd-V", "v", command, true, "hclipo", {5, 0}, "clip", {}},
      {"Cmd-Z", "z", command, true, "hello", {1, 3}, "clip", {"undo"}},
      {"Cmd-Shift-Z redoes", "Z", command | shift, true, "hello", {1, 3}, "clip", {"redo"}},
      {"device bits do not count", "c", command | 0x108, true, "hello", {1, 3}, "ell", {}},
      {"Cmd-Option-C is the base's", "c", command | option, false, "hello", {1, 3}, "clip", {}},
      {"Caps Lock and Cmd-C are the base's", "c", command | capsLock, false, "hello", {1, 3}, "clip", {}},
      {"Cmd-Shift-A is no shortcut", "A", command | shift, false, "hello", {1, 3}, "clip", {}},
      {"Cmd-Control-C", "c", command | control, false, "hello", {1, 3}, "clip", {}},
      {"Cmd-Q is another key", "q", command, false, "hello", {1, 3}, "clip", {}},
      {"no modifier", "a", 0, false, "hello", {1, 3}, "clip", {}},
  };
  for (const Case& c : cases) {
    // The text is restored before the selection, because a preceding cut leaves ho, which is too
    // short for the range {1, 3}.
    field->setStringValue("hello");
    field->setSelectedRange({1, 3});
    ui::Pasteboard::general().setString("clip");
    sent.clear();
    EXPECT_EQ(field->performKeyEquivalent(keyDown(c.key, c.flags)), c.handled) << c.what;
    EXPECT_EQ(field->stringValue(), c.text) << c.what;
    EXPECT_EQ(field->selectedRange(), c.selection) << c.what;
    EXPECT_EQ(ui::Pasteboard::general().string(), c.pasteboard) << c.what;
    EXPECT_EQ(sent, c.sent) << c.what;
  }
}

TEST_F(ControlsTest, EditingLeavesAnUnhandledActionAndOtherEventsToTheBase) {
  auto field = std::make_shared<Editing>("hello");
  field->setEditable(true);
  windowWith({field});
  // Unlike the window in the table test, this one has no undo handler, so the shortcut is
  // recognised but the result still reports the key as unhandled.
  EXPECT_FALSE(field->performKeyEquivalent(keyDown("z", command)));  // nobody undoes
  ui::Event up = keyDown("a", command);
  // The event stays a Command-A in every other respect, so only its type can make the field ignore
  // it.
  up.type = ui::EventType::keyUp;
  EXPECT_FALSE(field->performKeyEquivalent(up));
  // The selection was not set in this test; {0, 5} here would mean that the key release had
  // selected everything.
  EXPECT_EQ(field->selectedRange(), (ui::TextRange{0, 0}));
}

// ---- CustomTextField

TEST_F(ControlsTest, CustomTextFieldCopiesOnCommandVAndLetsTheWindowHaveTheKeyToo) {
  int pressed = 0;
  auto button = ui::Button::make("Paste");
  // The button answers to the same shortcut and so serves as a witness: it is pressed only if the
  // field lets the key travel on.
  button->setKeyEquivalent("v");
  button->keyEquivalentModifierMask = command;
  button->setAction([&](ui::Control&) { ++pressed; });
  auto field = std::make_shared<CustomTextField>("secret");
  field->setEditable(true);
  windowWith({button, field});  // the field in front: offered the key first
  // The selection is what gets copied, so the whole text must be selected for the pasteboard to
  // receive all of it.
  field->selectText();
  ui::Pasteboard::general().setString("pasted");

  // The field copies as a side effect and still returns false; returning true would claim the key
  // and keep it from the button.
  EXPECT_FALSE(field->performKeyEquivalent(keyDown("v", command)));
  EXPECT_EQ(ui::Pasteboard::general().string(), "secret");
  EXPECT_EQ(field->stringValue(), "secret");

  h.setFrontApplication(h.host().bundle().path);
  // The pasteboard is overwritten before every attempt, since otherwise the earlier copy would
  // satisfy the check.
  ui::Pasteboard::general().setString("pasted");
  // This time the key goes through the harness instead of straight to the field, so the button
  // gets its turn. The direct call above did not reach it, hence a total of one press.
  ASSERT_TRUE(h.key(ui::KeyCode::v, command));
  EXPECT_EQ(ui::Pasteboard::general().string(), "secret");
  EXPECT_EQ(field->stringValue(), "secret");
  EXPECT_EQ(pressed, 1);

  ui::Pasteboard::general().setString("pasted");
  EXPECT_FALSE(field->performKeyEquivalent(keyDown("q", 0)));  // any key at all
  EXPECT_EQ(ui::Pasteboard::general().string(), "secret");
}

TEST_F(ControlsTest, CustomTextFieldOpensNoContextMenu) {
  auto field = std::make_shared<CustomTextField>("text");
  auto window = windowWith({field});
  auto menu = std::make_shared<ui::Menu>();
  menu->addItem("Paste");
  // The field is given a real menu with an item, so a closed menu after the right click is the
  // field's doing and not the result of having nothing to open.
  field->setMenu(menu);
  field->rightMouseDown(ui::Event::mouse(ui::EventType::rightMouseDown, ui::Point{5, 5}, window.get()));
  EXPECT_FALSE(menu->isOpen());
}

// ---- PasteView

TEST_F(ControlsTest, PasteViewRefusesPastesButTakesTyping) {
  auto view = std::make_shared<PasteView>("I plan to");
  view->setIdentifier("textViewAchieve");
  view->setFrame(ui::Rect(10, 10, 300, 100));
  int changes = 0;
  // The counter separates a refused paste from one that was inserted and then undone, which would
  // leave the same text but report changes.
  view->textDidChange = [&](ui::TextView&) { ++changes; };
  windowWith({view});
  ui::Pasteboard::general().setString("pasted");

  // A refused paste still counts as a handled action: sendAction returns true although nothing is
  // inserted, and the one trace is the console line.
  EXPECT_TRUE(ui::Application::shared().sendAction("paste:", nullptr));
  EXPECT_EQ(view->string(), "I plan to");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(h.console(), std::vector<std::string>{"user tries to paste"});

  // Typing finds the view by the identifier set above and replaces its whole text, which is
  // reported as a single change.
  ASSERT_TRUE(h.type("textViewAchieve", "Ship the release"));
  EXPECT_EQ(view->string(), "Ship the release");
  EXPECT_EQ(changes, 1);
}

// ---- CustomTextFieldCell

TEST(CustomTextFieldCellTest, TextSitsInTheVerticalMiddleOfItsField) {
  // The text keeps the field's width and sits at half the spare height. A 60-point field with
  // 20-point text leaves 40, so y is 20; a bordered 43-point field with 23-point text leaves 20,
  // so y is 10. The result is in the field's own coordinates, which is why the origin (5, 5) of
  // the first frame does not show up in it.
  struct Case {
    const char* what;
    ui::Rect frame;
    bool bordered;
    ui::Rect text;
  };
  // 13-point text asks for 17 points plus 3 (6 when bordered).
  const Case cases[] = {
      {"tall", ui::Rect(5, 5, 200, 60), false, ui::Rect(0, 20, 200, 20)},
      {"exact", ui::Rect(0, 0, 120, 20), false, ui::Rect(0, 0, 120, 20)},
      {"tall and bordered", ui::Rect(0, 0, 80, 43), true, ui::Rect(0, 10, 80, 23)},
  };
  for (const Case& c : cases) {
    CustomTextField field("Deep work");
    field.setFrame(c.frame);
    field.setBordered(c.bordered);
    EXPECT_EQ(CustomTextFieldCell::textFrame(field), c.text) << c.what;
  }
  // Here the rectangle's own origin does count: y becomes 2 + (30 - 10) / 2 = 12, while x and
  // width pass through.
  EXPECT_EQ(CustomTextFieldCell::centred(ui::Rect(4, 2, 50, 30), 10), ui::Rect(4, 12, 50, 10));
}

// ---- ignoreMouseTextField, CustomWindow

TEST_F(ControlsTest, AClickOnAnIgnoreMouseTextFieldReachesWhatLiesBeneath) {
  auto button = ui::Button::make("Start");
  button->setFrame(ui::Rect(0, 0, 200, 50));
  auto label = std::make_shared<ignoreMouseTextField>("Start");
  label->setFrame(ui::Rect(0, 0, 200, 50));
  // The label comes last and therefore lies in front of the button, covering it exactly; without
  // its refusal it would take the hit.
  auto window = windowWith({button, label});
  EXPECT_EQ(label->hitTest(ui::Point{10, 10}), nullptr);
  EXPECT_EQ(window->contentView()->hitTest(ui::Point{10, 10}), button.get());
}

TEST_F(ControlsTest, ACustomWindowBecomesKeyWithoutATitleBar) {
  auto custom = std::make_shared<CustomWindow>(ui::Rect(0, 0, 300, 200), ui::StyleMask::borderless);
  // An ordinary window of the same borderless style is the comparison, showing that the style
  // alone prevents becoming key and the subclass lifts that.
  ui::Window plain(ui::Rect(0, 0, 300, 200), ui::StyleMask::borderless);
  EXPECT_FALSE(plain.canBecomeKey());
  EXPECT_TRUE(custom->canBecomeKey());
  custom->makeKeyAndOrderFront();
  h.setFrontApplication(h.host().bundle().path);
  EXPECT_EQ(ui::Application::shared().keyWindow(), custom.get());
}

// ---- blankController

TEST_F(ControlsTest, ACoverWindowsContentShowsTheProductsName) {
  // The name is shared program state and is set before the controllers are made, so the title
  // finds it whenever the label is filled.
  appName = "Quorvel Pro";
  auto first = mainStoryboard().instantiateController<blankController>("blankController");
  auto second = mainStoryboard().instantiateController<blankController>("blankController");
  ASSERT_TRUE(first && second);
  // Every instantiation must yield a controller of its own, because one controller's view cannot
  // be the content of two windows at once.
  EXPECT_NE(first, second);
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1280, 800), ui::StyleMask::borderless);
  window->setContentViewController(first);
  EXPECT_EQ(window->contentView()->identifier(), "blankController");
  // The cast gives null both when no view has this identifier and when it is not a text field, so
  // the assertion has to come before the label is used.
  auto* label = dynamic_cast<ui::TextField*>(window->contentView()->findView("lblTitle"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->stringValue(), "Quorvel Pro");
  EXPECT_FALSE(label->isEditable());
}

// ---- view helpers

TEST(ViewExtensions, AddConstraintsMakesTheSubviewFillTheReceiver) {
  auto container = ui::View::make(ui::Rect(0, 0, 300, 200));
  auto screen = ui::View::make(ui::Rect(40, 40, 10, 10));
  container->addSubview(screen);
  addConstraints(*container, *screen);
  // The old frame must stop acting as a source of constraints, or the subview's original 10 by 10
  // size would conflict with the four that tie it to the container.
  EXPECT_FALSE(screen->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(screen->superview(), container.get());
  EXPECT_EQ(screen->constraints().size(), 4u);

  // Resizing the container and then laying it out shows that the fill is a lasting tie and not a
  // frame copied once.
  container->setFrame(ui::Rect(0, 0, 640, 480));
  container->layoutSubtreeIfNeeded();
  EXPECT_EQ(screen->frame(), ui::Rect(0, 0, 640, 480));
}

// A screen laid out for 480x270: a label, a button tied to it, and a box with a child.
struct DesignedScreen {
  std::shared_ptr<ui::View> root = ui::View::make(ui::Rect(0, 0, 480, 270));
  std::shared_ptr<ui::TextField> label = ui::TextField::label("title");
  std::shared_ptr<ui::Button> button = ui::Button::make("Start");
  std::shared_ptr<ui::View> box = ui::View::make(ui::Rect(40, 20, 400, 100));
  std::shared_ptr<ui::View> inBox = ui::View::make(ui::Rect(100, 16, 200, 40));
  // Kept as a member so that a test can ask whether the tie is still active after both views have
  // changed parent.
  std::shared_ptr<ui::Constraint> buttonBelowLabel;
  DesignedScreen() {
    label->setFrame(ui::Rect(20, 180, 440, 40));
    button->setFrame(ui::Rect(140, 10, 200, 40));
    root->addSubview(label);
    root->addSubview(button);
    root->addSubview(box);
    box->addSubview(inBox);
    // With y measured upwards, the label's bottom is at 180 and the button's top at 10 + 40 = 50,
    // so the constant is 50 - 180 = -130. The constraint agrees with the frames above and
    // activating it moves nothing.
    buttonBelowLabel = ui::Constraint::make(*button, ui::LayoutAttribute::top, label.get(),
                                            ui::LayoutAttribute::bottom, -130);
    buttonBelowLabel->setActive(true);
  }
};

TEST(ViewExtensions, CenterContentMovesTheSubviewsIntoACentredBlockOfTheDesignSize) {
  DesignedScreen s;
  std::shared_ptr<ui::View> content = centerContent(*s.root, ui::Size{480, 270});
  ASSERT_EQ(s.root->subviews(), std::vector<std::shared_ptr<ui::View>>{content});
  // Only the root's direct children move, in their old order, which preserves stacking; the view
  // inside the box stays with the box and moves along with it.
  EXPECT_EQ(content->subviews(), (std::vector<std::shared_ptr<ui::View>>{s.label, s.button, s.box}));
  EXPECT_EQ(content->identifier(), "");
  EXPECT_EQ(content->frame(), ui::Rect(0, 0, 480, 270));
  EXPECT_EQ(s.label->frame(), ui::Rect(20, 180, 440, 40));
  EXPECT_EQ(s.inBox->superview(), s.box.get());
  // The tie between two moved siblings survives their move.
  EXPECT_TRUE(s.buttonBelowLabel->isActive());

  // The last size is smaller than the design: the origin becomes (-90, -35), so the block
  // overflows evenly on both sides and is neither shrunk nor pinned to a corner.
  for (ui::Rect root : {ui::Rect(0, 0, 1440, 900), ui::Rect(0, 0, 1920, 1080), ui::Rect(0, 0, 300, 200)}) {
    s.root->setFrame(root);
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(content->frame(), ui::Rect((root.width() - 480) / 2, (root.height() - 270) / 2, 480, 270));
    // The point is the middle of the 200 by 40 button, 140 + 100 = 240 from the block's left edge
    // and so half its width. In a 1440-point root the block starts at 480, and 480 + 240 = 720 is
    // the root's middle.
    ui::Point start = s.button->convertToWindow(ui::Point{100, 20});
    EXPECT_EQ(start.x, root.width() / 2);
    EXPECT_EQ(s.button->frame(), ui::Rect(140, 10, 200, 40));
  }
}

TEST(ViewExtensions, CenterContentPlacesTheBlockAtOnceAndLeavesLaterViewsOnTheRoot) {
  DesignedScreen s;
  s.root->setFrame(ui::Rect(0, 0, 1440, 900));
  // The root already has its final size and no layout pass follows, so the call itself must place
  // the block: (1440 - 480) / 2 = 480 and (900 - 390) / 2 = 255. The height comes from the size
  // passed in, not from the root's original 270.
  std::shared_ptr<ui::View> content = centerContent(*s.root, ui::Size{480, 390});
  EXPECT_EQ(content->frame(), ui::Rect(480, 255, 480, 390));

  auto overlay = ui::View::make();
  // A view added after the centring belongs to the root and can cover all of it; the block still
  // holds just the three views moved earlier.
  s.root->addSubview(overlay);
  addConstraints(*s.root, *overlay);
  EXPECT_EQ(overlay->superview(), s.root.get());
  EXPECT_EQ(overlay->frame(), ui::Rect(0, 0, 1440, 900));
  EXPECT_EQ(content->subviews().size(), 3u);
}

// Swapping a screen into a container of another size needs no layout pass of the window.
TEST(ViewExtensions, AddConstraintsCentresAScreensBlockAtOnce) {
  auto container = ui::View::make(ui::Rect(0, 0, 1440, 900));
  DesignedScreen s;
  std::shared_ptr<ui::View> content = centerContent(*s.root, ui::Size{480, 270});
  container->addSubview(s.root);
  // This one call must resize the root from 480 by 270 to the container's size and also re-centre
  // the block inside it, giving y = (900 - 270) / 2 = 315.
  addConstraints(*container, *s.root);
  EXPECT_EQ(s.root->frame(), ui::Rect(0, 0, 1440, 900));
  EXPECT_EQ(content->frame(), ui::Rect(480, 315, 480, 270));
}

TEST(ViewExtensions, BackgroundColourNilClearsTheLayerButKeepsItLayerBacked) {
  ui::View v;
  setBackgroundcolor(v, ui::Color::systemBlue());
  ASSERT_TRUE(v.wantsLayer());
  EXPECT_EQ(v.layer()->backgroundColor, ui::Color::systemBlue());
  // An empty colour is a value to store, not a request to drop the layer, so the layer can still
  // be dereferenced below.
  setBackgroundcolor(v, std::nullopt);
  EXPECT_TRUE(v.wantsLayer());
  EXPECT_EQ(v.layer()->backgroundColor, std::nullopt);
}

}  // namespace
}  // namespace app
