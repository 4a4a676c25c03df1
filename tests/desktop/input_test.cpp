/*
 * Feeds hand-made Qt events to rendered widgets and checks what the model makes of them: keys,
 * clicks, hovering and the cursor. The fixture keeps a renderer with an Input on it and one shown
 * window; events sent to its widgets reach key monitors, key equivalents, view methods and button
 * actions. A view has a widget only after render(), so the tests add their views first, render,
 * then look the widgets up. Model coordinates count from the bottom left, Qt's from the top left.
 */
#include "platform/desktop/input.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "app/controls/CToggleButton.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/cursor.h"
#include "platform/ui/event.h"
#include "platform/ui/text_field.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

namespace Flag = ui::ModifierFlags;
using desktop::Input;
using ui::EventType;

// A view that records what the model delivers to it.
struct RecordingView : ui::View {
  using View::View;
  void mouseDown(const ui::Event& e) override { log += "down(" + where(e) + ")"; }
  void mouseUp(const ui::Event& e) override { log += "up(" + where(e) + ")"; }
  void rightMouseDown(const ui::Event& e) override { log += "rdown(" + where(e) + ")"; }
  void rightMouseUp(const ui::Event&) override { log += "rup"; }
  void mouseEntered(const ui::Event&) override { log += "entered "; }
  void mouseExited(const ui::Event&) override { log += "exited "; }
  // Gives whole window coordinates, with the click count added only above one: a double click at
  // 60,130 reads "60,130x2".
  static std::string where(const ui::Event& e) {
    return std::to_string(static_cast<int>(e.locationInWindow.x)) + "," +
           std::to_string(static_cast<int>(e.locationInWindow.y)) +
           (e.clickCount > 1 ? "x" + std::to_string(e.clickCount) : "");
  }
  std::string log;
};

class InputTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    input.emplace(renderer);  // after the fixture made Qt
    window = shownWindow(ui::Rect(100, 100, 400, 300));
  }
  void TearDown() override {
    // The monitor's block uses this fixture and the Input is built on the renderer, so both are
    // let go before the base fixture tears down.
    monitor.reset();
    input.reset();
    DesktopTest::TearDown();
  }
  QWidget* render() { return renderer.render(*window); }
  QWidget* widgetOf(const ui::View& v) { return renderer.widgetFor(v); }

  // Records every key event the application's monitors see; `swallow` decides its answer.
  void monitorKeys() {
    monitor = ui::Application::shared().addLocalMonitorForEvents(
        ui::EventMask::keyDown | ui::EventMask::keyUp | ui::EventMask::flagsChanged,
        [this](const ui::Event& e) -> const ui::Event* {
          // A copy is kept before the answer is chosen, so swallowed keys are recorded too.
          // Returning null keeps the key from going further; returning the event passes it on.
          seen.push_back(e);
          return swallow ? nullptr : &e;
        });
  }
  // sendEvent delivers before it returns and does not take ownership, so the helpers can build
  // their events on the stack and the tests can check right after.
  static bool send(QWidget* w, QEvent& e) { return QCoreApplication::sendEvent(w, &e); }
  static void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    send(w, down);
  }
  static void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QPointF global = w->mapToGlobal(QPointF(at));
    // Qt reports the buttons held after the event: a press includes its own button, a release no
    // longer does.
    QMouseEvent e(type, QPointF(at), global, button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    send(w, e);
  }
  static void click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, at, button);
    mouse(w, QEvent::MouseButtonRelease, at, button);
  }
  static void enter(QWidget* w, QPoint at) {
    QPointF local(at);
    QEnterEvent e(local, local, w->mapToGlobal(local));
    send(w, e);
  }
  static void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    send(w, e);
  }

  desktop::Renderer renderer;
  std::optional<Input> input;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<void> monitor;
  std::vector<ui::Event> seen;
  bool swallow = false;
};

TEST_F(InputTest, KeyMonitorSeesCodesFlagsAndTheWindowOfEachKey) {
  QWidget* top = render();
  monitorKeys();
  press(top, Qt::Key_Return, Qt::NoModifier, "\r");
  press(top, Qt::Key_Enter, Qt::KeypadModifier, "\r");
  press(top, Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, "\x1b");
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  send(top, up);
  // Sent without modifiers, the state before the press; the model is still expected to see control
  // held, as a change of flags and not as a key down.
  press(top, Qt::Key_Control, Qt::NoModifier);

  struct Expected {
    EventType type;
    uint16_t code;
    uint64_t flags;
  };
  const Expected expected[] = {
      {EventType::keyDown, 36, 0},
      {EventType::keyDown, 76, Flag::numericPad},
      {EventType::keyDown, 53, Flag::control | Flag::shift | Flag::command},
      {EventType::keyUp, 0, 0},
      {EventType::flagsChanged, 59, Flag::control},
  };
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].type, expected[i].type) << i;
    EXPECT_EQ(seen[i].keyCode, expected[i].code) << i;
    EXPECT_EQ(seen[i].modifierFlags, expected[i].flags) << i;
    EXPECT_EQ(seen[i].window, window.get()) << i;
  }
}

TEST_F(InputTest, KeysOutsideModelWindowsAreNotDelivered) {
  render();
  monitorKeys();
  QWidget stranger;
  press(&stranger, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_TRUE(seen.empty());
}

TEST_F(InputTest, EditorTypesThroughQtOnceUnlessAMonitorSwallowsTheKey) {
  auto field = ui::TextField::field();
  field->setFrame(ui::Rect(20, 200, 200, 24));
  window->contentView()->addSubview(field);
  render();
  auto* edit = qobject_cast<QLineEdit*>(widgetOf(*field));
  ASSERT_NE(edit, nullptr);
  monitorKeys();

  swallow = true;
  press(edit, Qt::Key_X, Qt::NoModifier, "x");
  // The main queue is run before both checks, so an edit passed on to the model as an item would
  // have arrived by then.
  runMainQueue();
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(field->stringValue(), "");

  swallow = false;
  press(edit, Qt::Key_Y, Qt::NoModifier, "y");
  runMainQueue();
  EXPECT_EQ(edit->text(), "y");
  EXPECT_EQ(field->stringValue(), "y");
  // One record for the swallowed x and one for the y: a key typed in the editor passes the monitor
  // once.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(InputTest, KeyEquivalentTakesTheKeyAndAnIgnoredKeyIsDeliveredOnce) {
  auto field = ui::TextField::field();
  field->setFrame(ui::Rect(20, 200, 200, 24));
  auto save = ui::Button::make("Save");
  save->setFrame(ui::Rect(300, 10, 80, 30));
  // The Escape character. The test sends that key to the text editor and not to the button, which
  // has to answer it all the same.
  save->setKeyEquivalent("\x1b");
  int saves = 0;
  save->setAction([&](ui::Control&) { ++saves; });
  window->contentView()->addSubview(field);
  window->contentView()->addSubview(save);
  render();
  auto* edit = qobject_cast<QLineEdit*>(widgetOf(*field));
  ASSERT_NE(edit, nullptr);
  monitorKeys();

  press(edit, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(saves, 1);
  // The editor ignores F5, so Qt offers it to each parent in turn: still one key for the model.
  press(edit, Qt::Key_F5);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(saves, 1);
}

TEST_F(InputTest, TrackingAreaOwnerIsEnteredAndExited) {
  auto hover = std::make_shared<RecordingView>(ui::Rect(50, 50, 100, 100));
  hover->addTrackingArea(ui::TrackingOptions::mouseEnteredAndExited | ui::TrackingOptions::activeAlways |
                         ui::TrackingOptions::inVisibleRect);
  window->contentView()->addSubview(hover);
  QWidget* top = render();
  QWidget* content = widgetOf(*window->contentView());

  // The view spans y 150..250 from the top of the 300-high window.
  enter(widgetOf(*hover), QPoint(10, 10));
  EXPECT_EQ(hover->log, "entered ");
  // In the content view's coordinates 5,5 lies left of the view's 50 and above its 150, so the
  // move leaves it; the entry at 100,200 below falls inside 50..150 by 150..250 and enters it
  // again.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  send(content, move);
  EXPECT_EQ(hover->log, "entered exited ");
  enter(top, QPoint(100, 200));
  leave(widgetOf(*hover));  // a child's leave is a move within the window
  EXPECT_EQ(hover->log, "entered exited entered ");
  leave(top);
  EXPECT_EQ(hover->log, "entered exited entered exited ");
  // Without tracking, Qt sends moves only while a button is held, and leaving the view inside the
  // window would go unseen.
  EXPECT_TRUE(top->hasMouseTracking());
}

TEST_F(InputTest, ClickOnAPlainViewReachesItOnceInModelCoordinates) {
  auto view = std::make_shared<RecordingView>(ui::Rect(50, 50, 100, 100));
  window->contentView()->addSubview(view);
  render();
  QWidget* w = widgetOf(*view);
  click(w, QPoint(10, 20));  // 60 from the left, 300 - (150 + 20) from the bottom
  EXPECT_EQ(view->log, "down(60,130)up(60,130)");
  view->log.clear();
  // The double click carries count 2, while its release shows no count. The right press at 1,1
  // lands at 50 + 1 = 51 from the left and 300 - (150 + 1) = 149 from the bottom, and the middle
  // press adds nothing to the log.
  mouse(w, QEvent::MouseButtonDblClick, QPoint(10, 20));
  mouse(w, QEvent::MouseButtonRelease, QPoint(10, 20));
  click(w, QPoint(1, 1), Qt::RightButton);
  mouse(w, QEvent::MouseButtonPress, QPoint(1, 1), Qt::MiddleButton);
  EXPECT_EQ(view->log, "down(60,130x2)up(60,130)rdown(51,149)rup");
}

TEST_F(InputTest, AClickOnAPaintedSwitchFlipsTheModelOnceWithOneToggleNotice) {
  auto toggle = app::CToggleButton::make();
  toggle->setFrameOrigin({20, 20});
  window->contentView()->addSubview(toggle);
  int toggles = 0;
  host.defaultCenter().addObserver(app::CToggleButton::toggleNotification, nullptr,
                                   [&](const os::Notification&) { ++toggles; });
  render();
  click(widgetOf(*toggle), QPoint(8, 8));  // on the knob
  EXPECT_TRUE(toggle->isOn());
  // A click delivered twice would turn the switch off again and count two notices.
  EXPECT_EQ(toggles, 1);
  // The observer's block refers to the local counter, so it is taken off before the test returns.
  host.defaultCenter().removeAllObservers();
}

TEST_F(InputTest, ClickOnARenderedButtonPerformsOnce) {
  auto button = ui::Button::make("Go");
  button->setFrame(ui::Rect(20, 20, 100, 40));
  int clicks = 0;
  button->setAction([&](ui::Control&) { ++clicks; });
  window->contentView()->addSubview(button);
  render();
  auto* push = qobject_cast<QPushButton*>(widgetOf(*button));
  ASSERT_NE(push, nullptr);
  int qtClicks = 0;
  // Two routes could reach the action, Qt's own button click and the model's handling of the mouse
  // events, so both are counted: Qt's click must happen and the action must run once.
  QObject::connect(push, &QPushButton::clicked, push, [&] { ++qtClicks; });
  click(push, QPoint(50, 20));
  EXPECT_EQ(qtClicks, 1) << "Qt's own click";
  EXPECT_EQ(clicks, 1) << "and not the model's as well";
}

TEST_F(InputTest, CursorFollowsTheModelsCursor) {
  QWidget* top = render();
  // Paired by index with the shapes below, so both lists keep the same order and length. The arrow
  // comes last, which shows the change back from another shape.
  const ui::Cursor cursors[] = {ui::Cursor::pointingHand, ui::Cursor::iBeam,
                                ui::Cursor::crosshair,    ui::Cursor::openHand,
                                ui::Cursor::closedHand,   ui::Cursor::operationNotAllowed,
                                ui::Cursor::arrow};
  const Qt::CursorShape shapes[] = {Qt::PointingHandCursor, Qt::IBeamCursor,      Qt::CrossCursor,
                                    Qt::OpenHandCursor,     Qt::ClosedHandCursor, Qt::ForbiddenCursor,
                                    Qt::ArrowCursor};
  for (size_t i = 0; i < std::size(cursors); ++i) {
    ui::setCursor(cursors[i]);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    send(top, move);
    EXPECT_EQ(top->cursor().shape(), shapes[i]) << ui::cursorName(cursors[i]);
  }
}

}  // namespace
}  // namespace desktoptest
