/*
 * Checks what sendKeyEvent reports and what it sets off when keys are offered to monitors and key
 * equivalents. The fixture shows one window holding a Save button bound to Return and a view that
 * records typing, so a test tells a press from typed text by reading saves and keys. The result
 * says whether something took the key, which is asserted separately from those side effects.
 */
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::Event;
using ui::EventType;
using ui::Rect;
namespace KeyCode = ui::KeyCode;

// A host whose editors type for themselves: keys go to monitors and key equivalents only.
class SendKeyEventTest : public UiTest {
 protected:
  // Records whatever reaches it, with a key up marked by ^, so pressing and releasing a would read
  // "a^a". An empty string therefore shows that neither kind arrived.
  struct KeyView : ui::View {
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& e) override { keys += e.characters; }
    void keyUp(const Event& e) override { keys += "^" + e.characters; }
    std::string keys;
  };
  void SetUp() override {
    UiTest::SetUp();
    window = shownWindow();
    save = ui::Button::make("Save");
    save->setFrame(Rect(300, 10, 80, 30));
    save->setKeyEquivalent("\r");
    save->setAction([this](ui::Control&) { ++saves; });
    window->contentView()->addSubview(save);
    editor = std::make_shared<KeyView>();
    window->contentView()->addSubview(editor);
    // Puts the recorder in line for typing. Without it, an empty keys would prove nothing.
    window->makeFirstResponder(editor.get());
  }
  ui::Application& app() { return ui::Application::shared(); }
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::Button> save;
  std::shared_ptr<KeyView> editor;
  int saves = 0;
};

TEST_F(SendKeyEventTest, TakenOnlyByAKeyEquivalentAndNeverTypedIntoTheFirstResponder) {
  struct Case {
    Event event;
    bool taken;
    int saves;
  };
  // The saves column is a running total, so the rows depend on their order: Return makes it 1,
  // keypad Enter makes it 2 through the same "\r" equivalent, and the rest must leave it at 2.
  // Releasing Return is not taken, although pressing it was.
  Case cases[] = {
      {Event::keyDown(KeyCode::returnKey, "\r", 0, window.get()), true, 1},
      {Event::keyDown(KeyCode::keypadEnter, "\x03"), true, 2},  // the key window's
      {Event::keyDown(KeyCode::a, "a", 0, window.get()), false, 2},
      {Event::key(EventType::keyUp, KeyCode::returnKey, "\r", 0, window.get()), false, 2},
      {Event::key(EventType::flagsChanged, 56, "", ui::ModifierFlags::shift, window.get()), false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app().sendKeyEvent(c.event), c.taken) << c.event.keyCode;
    EXPECT_EQ(saves, c.saves) << c.event.keyCode;
  }
  EXPECT_EQ(editor->keys, "");
  // The point lies inside Save, which spans x 300 to 380 and y 10 to 40, so an ordinary click
  // there could have pressed it.
  EXPECT_FALSE(app().sendKeyEvent(Event::mouse(EventType::leftMouseDown, {310, 20}, window.get())));
  EXPECT_EQ(saves, 2) << "not a key event";
}

TEST_F(SendKeyEventTest, MonitorsSeeEveryKindAndASwallowedKeyIsTaken) {
  std::vector<EventType> seen;
  bool swallow = false;
  auto token = app().addLocalMonitorForEvents(
      ui::EventMask::keyDown | ui::EventMask::keyUp | ui::EventMask::flagsChanged,
      [&](const Event& e) -> const Event* {
        seen.push_back(e.type);
        // Compares addresses: during the call the current event is the very one the monitor
        // receives. It is null again once sending is over, as checked at the end.
        EXPECT_EQ(app().currentEvent(), &e);
        return swallow ? nullptr : &e;
      });
  EXPECT_FALSE(app().sendKeyEvent(Event::keyDown(KeyCode::a, "a", 0, window.get())));
  EXPECT_FALSE(app().sendKeyEvent(Event::key(EventType::flagsChanged, 59, "", 0, window.get())));
  // From here the monitor returns null, which turns both results to true, even for a key up that
  // no key equivalent would take.
  swallow = true;
  EXPECT_TRUE(app().sendKeyEvent(Event::keyDown(KeyCode::returnKey, "\r", 0, window.get())));
  EXPECT_TRUE(app().sendKeyEvent(Event::key(EventType::keyUp, KeyCode::a, "a", 0, window.get())));
  EXPECT_EQ(saves, 0) << "a swallowed Return presses nothing";
  EXPECT_EQ(seen, (std::vector<EventType>{EventType::keyDown, EventType::flagsChanged, EventType::keyDown,
                                          EventType::keyUp}));
  EXPECT_EQ(app().currentEvent(), nullptr);
  app().removeMonitor(token);
}

TEST_F(SendKeyEventTest, NoWindowToAimAtIsNotTaken) {
  host.selfActive = false;  // no key window
  EXPECT_FALSE(app().sendKeyEvent(Event::keyDown(KeyCode::returnKey, "\r")));
  // The next event names its window, unlike the one before, but a window that has been ordered out
  // is no target either.
  window->orderOut();
  EXPECT_FALSE(app().sendKeyEvent(Event::keyDown(KeyCode::returnKey, "\r", 0, window.get())));
  EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace uitest
