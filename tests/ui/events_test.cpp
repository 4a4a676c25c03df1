/*
 * Follows key, mouse, menu and pointer events from the application to whatever handles them. Keys
 * pass the local monitors first, then key equivalents, then the first responder; a mouse-up
 * follows its mouse-down; named actions climb the responder chain up to the application's
 * delegate. The fixture puts a Save button that answers to Return in a shown window, and its
 * counter tells whether an event got there. Menus are checked through their delegate, their window
 * and the order in which closing and acting happen.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/cursor.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text_field.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::Event;
using ui::EventType;
using ui::Rect;
namespace KeyCode = ui::KeyCode;

// Save covers x 300 to 380 and y 10 to 40 in the window; the mouse tests choose their points by
// that.
class EventsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = shownWindow();
    save = ui::Button::make("Save");
    save->setFrame(Rect(300, 10, 80, 30));
    save->setKeyEquivalent("\r");
    save->setAction([this](ui::Control&) { ++saves; });
    window->contentView()->addSubview(save);
  }
  ui::Application& app() { return ui::Application::shared(); }
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::Button> save;
  int saves = 0;
};

TEST_F(EventsTest, KeyMonitorSeesKeysAndReturnPressesTheKeyEquivalentButton) {
  std::vector<uint16_t> seen;
  // The monitor returns the event it was given, which lets the event travel on. currentEvent()
  // points to that same event during dispatch and is null again afterwards.
  auto token = app().addLocalMonitorForEvents(ui::EventMask::keyDown, [&](const Event& e) {
    seen.push_back(e.keyCode);
    EXPECT_EQ(ui::Application::shared().currentEvent(), &e);
    return &e;
  });
  app().sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  app().sendEvent(Event::keyDown(KeyCode::keypadEnter, "\x03"));
  app().sendEvent(Event::keyDown(KeyCode::k, "k"));
  app().sendEvent(Event::keyDown(KeyCode::returnKey, "\r", ui::ModifierFlags::command));
  // The monitor sees all four keys, but only two press Save: K is no equivalent, and Return with
  // Command held is a different key from plain Return.
  EXPECT_EQ(seen, (std::vector<uint16_t>{36, 76, 40, 36}));
  EXPECT_EQ(saves, 2) << "Return and keypad Enter, without modifiers";
  EXPECT_EQ(app().currentEvent(), nullptr);

  app().removeMonitor(token);
  app().sendEvent(Event::keyDown(KeyCode::escape, "\x1b"));
  // Escape came after the monitor was removed, so the count stays at four.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(EventsTest, KeyEquivalentSkipsSwallowedDisabledAndHiddenButtons) {
  // The return type is spelled out because a lambda that returns only nullptr would otherwise have
  // the type nullptr_t.
  auto token = app().addLocalMonitorForEvents(ui::EventMask::keyDown,
                                              [](const Event&) -> const Event* { return nullptr; });
  app().sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_EQ(saves, 0) << "a monitor returning nothing swallows the key";
  app().removeMonitor(token);

  // Disabled and hidden are tried one at a time; each alone must keep Return from pressing the
  // button.
  save->setEnabled(false);
  app().sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  save->setEnabled(true);
  save->setHidden(true);
  app().sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_EQ(saves, 0);

  save->setHidden(false);
  host.selfActive = false;  // no key window: only monitors would see it
  app().sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_EQ(saves, 0);
}

TEST_F(EventsTest, KeysReachTheFirstResponderChain) {
  // Collects the characters that reach it. It must accept first responder status, or
  // makeFirstResponder() would refuse it.
  struct KeyView : ui::View {
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& e) override { keys += e.characters; }
    std::string keys;
  };
  auto v = std::make_shared<KeyView>();
  window->contentView()->addSubview(v);
  ASSERT_TRUE(window->makeFirstResponder(v.get()));
  app().sendEvent(Event::keyDown(KeyCode::a, "a"));
  app().sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  // Only "a" arrives: Save takes the Return before the view is asked.
  EXPECT_EQ(v->keys, "a");
  EXPECT_EQ(saves, 1) << "key equivalents come before the first responder";
  v->removeFromSuperview();
  // A view taken out of the window cannot stay first responder, so the window itself takes over.
  EXPECT_EQ(window->firstResponder(), window.get());
}

TEST_F(EventsTest, MouseUpGoesToTheViewThatGotTheMouseDown) {
  struct Toggle : ui::View {
    using View::View;
    void mouseDown(const Event&) override { log += "down "; }
    void mouseUp(const Event& e) override { log += "up@" + std::to_string(int(e.locationInWindow.x)) + " "; }
    std::string log;
  };
  auto toggle = std::make_shared<Toggle>(Rect(10, 10, 40, 20));
  window->contentView()->addSubview(toggle);
  app().sendEvent(Event::mouse(EventType::leftMouseDown, {20, 15}, window.get()));
  // The point (200, 200) lies far outside the view, which ends at x 50 and y 30. The release still
  // goes to it, as a view that tracks a drag needs.
  app().sendEvent(Event::mouse(EventType::leftMouseUp, {200, 200}, window.get()));
  EXPECT_EQ(toggle->log, "down up@200 ");
}

TEST_F(EventsTest, ClickingAButtonSendsItsActionOnlyWhenReleasedInside) {
  app().sendEvent(Event::mouse(EventType::leftMouseDown, {310, 20}, window.get()));
  app().sendEvent(Event::mouse(EventType::leftMouseUp, {311, 21}, window.get()));
  // The second press starts on Save but is released at (10, 200), outside it, so it is given up
  // and the count stays at 1.
  app().sendEvent(Event::mouse(EventType::leftMouseDown, {310, 20}, window.get()));
  app().sendEvent(Event::mouse(EventType::leftMouseUp, {10, 200}, window.get()));
  EXPECT_EQ(saves, 1);
}

TEST_F(EventsTest, NamedActionsTravelTheResponderChainToTheDelegate) {
  // Being a responder as well lets the delegate take part in the action chain; the delegate
  // interface alone has no action handlers.
  struct Delegate : ui::ApplicationDelegate, ui::Responder {};
  auto delegate = std::make_shared<Delegate>();
  std::vector<EventType> types;
  delegate->setActionHandler("togglePopover:",
                             [&](void*) { types.push_back(ui::Application::shared().currentEvent()->type); });
  ui::Application::launch(ui::Program{{}, [delegate] { return delegate; }});

  auto& button = ui::Application::shared().statusItem().button();
  button.setActionName("togglePopover:");
  // Without the right button in the mask, the second click below would send nothing. The handler
  // tells the two clicks apart by the type of the current event, since its argument does not carry
  // it.
  button.sendActionOnMask = ui::EventMask::leftMouseUp | ui::EventMask::rightMouseUp;
  ui::Application::shared().statusItem().userClick(false);
  ui::Application::shared().statusItem().userClick(true);
  EXPECT_EQ(types, (std::vector<EventType>{EventType::leftMouseUp, EventType::rightMouseUp}));

  auto w = shownWindow();
  auto field = ui::TextField::field("abc");
  w->contentView()->addSubview(field);
  // Selecting the text also makes the field first responder, so copy: finds it with "abc"
  // selected. An action that nobody in the chain handles returns false.
  field->selectText();
  EXPECT_TRUE(ui::Application::shared().sendAction("copy:", nullptr)) << "the first responder edits";
  EXPECT_EQ(ui::Pasteboard::general().string(), "abc");
  EXPECT_FALSE(ui::Application::shared().sendAction("noSuchAction:", nullptr));
}

TEST_F(EventsTest, StatusItemClickWithAMenuOpensIt) {
  struct Watcher : ui::MenuDelegate {
    void menuWillOpen(ui::Menu&) override { log += "open "; }
    void menuDidClose(ui::Menu&) override { log += "close "; }
    std::string log;
  } watcher;
  auto log = std::make_shared<Log>();
  auto screen = std::make_shared<RecordingVc>("menuScreen", log);
  auto menu = std::make_shared<ui::Menu>("status");
  menu->setDelegate(&watcher);
  auto& item = menu->addItem("screen");
  // The item shows the view of a view controller, so opening and closing the menu must send that
  // controller the appearance calls, just as a window would.
  item.view = screen->view();
  auto& status = ui::Application::shared().statusItem();
  int actions = 0;
  status.button().setAction([&](ui::Control&) { ++actions; });
  status.setMenu(menu);

  // With a menu set, the click opens it and the button's own action stays silent.
  status.button().performClick();
  EXPECT_TRUE(menu->isOpen());
  EXPECT_EQ(actions, 0);
  ASSERT_NE(menu->window(), nullptr);
  EXPECT_EQ(menu->window()->role(), "menu");
  EXPECT_EQ(menu->window()->levelKey(), ui::WindowLevelKey::popUpMenu);
  EXPECT_EQ(screen->view()->window(), menu->window());

  menu->close();
  EXPECT_FALSE(menu->isOpen());
  EXPECT_EQ(watcher.log, "open close ");
  EXPECT_EQ(*log, (Log{"menuScreen.willAppear", "menuScreen.didAppear", "menuScreen.willDisappear",
                       "menuScreen.didDisappear"}));
  // Without a menu the same click sends the action again.
  status.setMenu(nullptr);
  status.userClick();
  EXPECT_EQ(actions, 1);
}

// Under the menu bar at the first screen's right: 300 points in, or as far as a wider menu is wide.
TEST_F(EventsTest, AStatusMenuOpensAtTheScreensRightAndAWideOneStaysOnIt) {
  const ui::Rect screen = host.screenList.at(0).frame;
  for (double width : {120.0, 300.0, 420.0}) {
    SCOPED_TRACE(width);
    auto menu = std::make_shared<ui::Menu>("status");
    menu->addItem("screen").view = ui::View::make(Rect(0, 0, width, 50));
    menu->open();
    ASSERT_NE(menu->window(), nullptr);
    const Rect f = menu->window()->frame();
    // Widths 120 and 300 both start 300 points from the right edge; 420 starts 420 points in,
    // because starting at 300 would push it 120 points off the screen.
    EXPECT_EQ(f.minX(), screen.maxX() - std::max(300.0, width));
    EXPECT_EQ(f.maxY(), screen.maxY() - 24);
    EXPECT_LE(f.maxX(), screen.maxX());
    menu->close();
  }
}

// Escape closes a menu as every menu does, whether the host's widgets type for themselves or not;
// with a modifier held it is another key.
TEST_F(EventsTest, EscapeInAMenusWindowClosesIt) {
  auto menu = std::make_shared<ui::Menu>("status");
  menu->addItem("screen").view = ui::View::make(Rect(0, 0, 200, 50));
  for (bool typesItself : {false, true}) {
    SCOPED_TRACE(typesItself ? "sendKeyEvent" : "sendEvent");
    // The event is built on each call, since the menu has no open window yet when this lambda is
    // made. sendEvent() gives no result, so that branch returns true and the result is a real
    // check only for sendKeyEvent().
    auto send = [&](uint64_t flags) {
      ui::Event e = ui::Event::keyDown(ui::KeyCode::escape, "\x1b", flags, menu->window());
      if (typesItself) return ui::Application::shared().sendKeyEvent(e);
      ui::Application::shared().sendEvent(e);
      return true;
    };
    menu->open();
    send(ui::ModifierFlags::shift);
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(send(0));
    EXPECT_FALSE(menu->isOpen());
  }
  // Escape in another window leaves the menu open.
  auto w = shownWindow();
  menu->open();
  ui::Application::shared().sendEvent(ui::Event::keyDown(ui::KeyCode::escape, "\x1b", 0, w.get()));
  EXPECT_TRUE(menu->isOpen());
  menu->close();
}

TEST_F(EventsTest, ChoosingAMenuItemClosesTheMenuThenRunsTheAction) {
  // Both the delegate and the action append to one string, which makes their order visible: the
  // menu must be closed before the action runs, so the action may open a window or another menu.
  ui::Menu menu("context");
  std::string order;
  struct Watcher : ui::MenuDelegate {
    explicit Watcher(std::string& o) : order(o) {}
    void menuDidClose(ui::Menu&) override { order += "closed "; }
    std::string& order;
  } watcher(order);
  menu.setDelegate(&watcher);
  menu.addItem("Delete", [&](ui::MenuItem& i) { order += "action:" + i.title + " "; });
  menu.addItem(ui::MenuItem::separator());
  menu.popUp({100, 100});
  // Index 1 is the separator and index 7 lies past the end. Both are refused and add nothing to
  // the string.
  EXPECT_FALSE(menu.performActionForItem(1));
  EXPECT_TRUE(menu.performActionForItem(0));
  EXPECT_EQ(order, "closed action:Delete ");
  EXPECT_FALSE(menu.performActionForItem(7));
}

TEST_F(EventsTest, TrackingAreasDeliverEnteredAndExitedAndTheCursorIsKept) {
  struct Hover : ui::View {
    using View::View;
    void updateTrackingAreas() override {
      // The loop runs over a copy, because removing an area changes the list. Removing the old
      // areas first keeps repeated updates from piling them up, which would deliver each entry
      // more than once.
      for (auto& a : std::vector(trackingAreas())) removeTrackingArea(a);
      addTrackingArea(ui::TrackingOptions::mouseEnteredAndExited | ui::TrackingOptions::activeAlways |
                      ui::TrackingOptions::inVisibleRect);
    }
    void mouseEntered(const Event&) override {
      log += "in ";
      ui::setCursor(ui::Cursor::pointingHand);
    }
    void mouseExited(const Event&) override {
      log += "out ";
      ui::setCursor(ui::Cursor::arrow);
    }
    std::string log;
  };
  auto hover = std::make_shared<Hover>(Rect(50, 50, 100, 40));
  window->contentView()->addSubview(hover);
  ASSERT_EQ(hover->trackingAreas().size(), 1u);
  // 641 is 512 + 128 + 1, one bit for each of the three options.
  EXPECT_EQ(hover->trackingAreas()[0]->options, 641u);

  // The view covers x 50 to 150 and y 50 to 90. The pointer starts outside, enters at (60, 60),
  // moves within at (70, 70) and leaves, so the inner move must not report a second entry or
  // change the cursor.
  app().movePointer(window.get(), {10, 10});
  app().movePointer(window.get(), {60, 60});
  EXPECT_EQ(ui::currentCursor(), ui::Cursor::pointingHand);
  app().movePointer(window.get(), {70, 70});
  app().movePointer(window.get(), {10, 10});
  EXPECT_EQ(hover->log, "in out ");
  EXPECT_EQ(ui::currentCursor(), ui::Cursor::arrow);
}

}  // namespace
}  // namespace uitest
