/*
 * Checks the life of a window: closing, choice of screen, stacking order, registration with the
 * application and who holds the keyboard. The tests act on windows and read the result back from
 * the application's window list and key window, or from the fake host's log. The host also
 * supplies the screens and the active state, which some tests change midway. Letting go of a
 * hidden window is put off to the executor, so it must be drained before checking that the window
 * is gone.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/menu.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::Rect;
namespace StyleMask = ui::StyleMask;
using ui::Window;

using WindowTest = UiTest;

TEST_F(WindowTest, CloseFromCodeDoesNotAskAndTheWindowStaysUsable) {
  auto w = shownWindow();
  int asked = 0;
  // The answer is a refusal, so the window could not close if close() asked and obeyed it.
  w->shouldClose = [&] {
    ++asked;
    return false;
  };
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(asked, 0);
  w->makeKeyAndOrderFront();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(ui::Application::shared().windows().front(), w.get());
}

TEST_F(WindowTest, UserCloseAsksOnlyWhileClosable) {
  struct Case {
    uint64_t style;
    bool answer;
    int asked;
    bool closed;
  };
  // A standard window asks and follows the answer. A titled or borderless one is not closable, so
  // it neither asks nor closes even though the answer would be yes.
  for (const Case& c :
       {Case{StyleMask::standard, true, 1, true}, Case{StyleMask::standard, false, 1, false},
        Case{StyleMask::titled, true, 0, false}, Case{StyleMask::borderless, true, 0, false}}) {
    auto w = std::make_shared<Window>(Rect(0, 0, 100, 100), c.style);
    w->setIsVisible(true);
    int asked = 0;
    w->shouldClose = [&] {
      ++asked;
      return c.answer;
    };
    // The result tells whether the window really closed, not whether the request was received.
    EXPECT_EQ(w->performUserClose(), c.closed) << "style " << c.style;
    EXPECT_EQ(asked, c.asked) << "style " << c.style;
    EXPECT_EQ(w->isVisible(), !c.closed) << "style " << c.style;
  }
}

TEST_F(WindowTest, UserCloseAsksTheDelegateToo) {
  struct Refuser : ui::WindowDelegate {
    // The comma counts the question first and then returns false, so each request is refused.
    bool windowShouldClose(Window&) override { return ++asked, false; }
    void windowWillClose(Window&) override { ++willClose; }
    int asked = 0, willClose = 0;
  } delegate;
  auto w = shownWindow();
  w->setDelegate(&delegate);
  EXPECT_FALSE(w->performUserClose());
  w->close();
  // Only the user's close asked. The refused attempt did not announce a closing either: the single
  // windowWillClose() comes from close().
  EXPECT_EQ(delegate.asked, 1);
  EXPECT_EQ(delegate.willClose, 1);
}

TEST_F(WindowTest, ScreenHoldsTheCentreElseTheLargestOverlap) {
  // Screens: 1 at (0,0) 1440x900, 2 at (1440,0) 1920x1080.
  struct Case {
    Rect frame;
    std::optional<int> screen;
  };
  // The second frame has its centre at x 1500, on screen 2. The third has its centre at y 1100,
  // above both screens, but overlaps screen 2 by 660x80. The fourth has its centre at (-150, 950)
  // and overlaps screen 1 by 200x100. The last touches no screen.
  for (const Case& c : {Case{Rect(100, 100, 400, 300), 1}, Case{Rect(1300, 100, 400, 300), 2},
                        Case{Rect(1300, 1000, 800, 200), 2}, Case{Rect(-500, 800, 700, 300), 1},
                        Case{Rect(5000, 5000, 10, 10), std::nullopt}}) {
    Window w(c.frame);
    auto s = w.screen();
    EXPECT_EQ(s ? std::optional<int>(s->id) : std::nullopt, c.screen)
        << c.frame.minX() << "," << c.frame.minY();
  }
  host.screenList.pop_back();  // the screen list is read at each call
  // This frame lies where screen 2 was, so it has no screen once that one is gone.
  Window w(Rect(1600, 100, 100, 100));
  EXPECT_FALSE(w.screen().has_value());
}

TEST_F(WindowTest, InitialiserPlacesTheContentRectOnTheGivenScreen) {
  Window w(Rect(10, 20, 300, 200), StyleMask::borderless, host.screenList[1]);
  // The given rect is relative to the screen's origin: 1440 + 10 = 1450. The content view starts
  // at (0,0) in its window.
  EXPECT_EQ(w.frame(), Rect(1450, 20, 300, 200));
  EXPECT_EQ(w.contentView()->frame(), Rect(0, 0, 300, 200));
}

TEST_F(WindowTest, WindowsAreListedFrontToBackByLevel) {
  auto& app = ui::Application::shared();
  auto a = shownWindow();
  auto menuLevel = std::make_shared<Window>();
  menuLevel->setLevelKey(ui::WindowLevelKey::popUpMenu);
  menuLevel->orderFront();
  auto b = shownWindow();
  // Level comes before recency: b was shown last but stays behind the menu window, and is in front
  // of a only because they share a level.
  EXPECT_EQ(app.windows(), (std::vector<Window*>{menuLevel.get(), b.get(), a.get()}));
  a->orderFront();
  EXPECT_EQ(app.windows(), (std::vector<Window*>{menuLevel.get(), a.get(), b.get()}));
  menuLevel->setLevelKey(21);  // stored as given; ranks above all
  EXPECT_EQ(menuLevel->levelKey(), 21);
  b->orderBack();
  EXPECT_EQ(app.windows().back(), b.get());
}

TEST_F(WindowTest, RegistrationFollowsLifetimeAndVisibilityIsReported) {
  auto& app = ui::Application::shared();
  {
    Window w;
    w.setTitle("Prefs");
    // A window is listed from its construction, before it is ever shown.
    EXPECT_EQ(app.windows().size(), 1u);
    w.setIsVisible(true);
    // The second call changes nothing and is not reported; the host's log holds one "show".
    w.setIsVisible(true);
    w.orderOut();
  }
  EXPECT_TRUE(app.windows().empty());
  EXPECT_EQ(host.log, (Log{"show Prefs", "hide Prefs"}));
}

TEST_F(WindowTest, AVisibleWindowStaysAliveUntilHidden) {
  // Watches the window without keeping it alive, so the checks depend only on who else holds it.
  std::weak_ptr<Window> weak;
  {
    auto w = shownWindow();
    weak = w;
  }
  EXPECT_FALSE(weak.expired()) << "shown windows stay on screen without an owner";
  weak.lock()->orderOut();
  // Hiding alone is not enough to check: the reference that kept the shown window alive is given
  // up in queued work.
  host.exec.drain();
  EXPECT_TRUE(weak.expired());
}

TEST_F(WindowTest, RelaunchLeavesNoWindowOfTheOldInstance) {
  auto old = shownWindow();
  uint64_t oldGeneration = ui::Application::shared().generation();
  ui::Application::launch(ui::Program{});
  EXPECT_NE(ui::Application::shared().generation(), oldGeneration);
  EXPECT_TRUE(ui::Application::shared().windows().empty());
  // The launch hides the old window itself, even though the test still holds it.
  EXPECT_FALSE(old->isVisible());
  old.reset();  // the old window going away touches nothing of the new instance
  auto fresh = shownWindow();
  EXPECT_EQ(ui::Application::shared().windows(), (std::vector<Window*>{fresh.get()}));
}

TEST_F(WindowTest, WindowControllerLoadsOnceAndDetaches) {
  struct Wc : ui::WindowController {
    void loadWindow() override {
      ++loads;
      setWindow(std::make_shared<Window>(Rect(0, 0, 200, 100)));
    }
    void windowDidLoad() override { ++didLoads; }
    int loads = 0, didLoads = 0;
  };
  auto wc = std::make_shared<Wc>();
  EXPECT_FALSE(wc->isWindowLoaded());
  // The first call to window() runs loadWindow() and then windowDidLoad(); later calls return the
  // same window.
  Window* w = wc->window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(wc->window(), w);
  EXPECT_EQ(wc->loads, 1);
  EXPECT_EQ(wc->didLoads, 1);
  EXPECT_EQ(w->windowController(), wc.get());
  EXPECT_FALSE(w->isVisible()) << "touching window() loads without showing";

  wc->showWindow();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(ui::Application::shared().keyWindow(), w);

  // Holds the window so that it can still be examined after the controller lets go of it.
  auto keep = wc->windowRef();
  wc->setWindow(nullptr);
  EXPECT_EQ(wc->window(), nullptr);
  // A window set to null is not loaded again: window() returns null and loadWindow() has still run
  // once.
  EXPECT_EQ(wc->loads, 1);
  EXPECT_EQ(keep->windowController(), nullptr);
  EXPECT_TRUE(keep->isVisible()) << "detaching does not close";
}

TEST_F(WindowTest, NoKeyWindowWhileAnotherApplicationIsInFront) {
  auto w = shownWindow();
  auto& app = ui::Application::shared();
  EXPECT_EQ(app.keyWindow(), w.get());
  host.selfActive = false;
  EXPECT_EQ(app.keyWindow(), nullptr);
  EXPECT_FALSE(app.isActive());
  app.activateIgnoringOtherApps();
  // The key window comes back without being made key again, so it was only withheld while the
  // application was inactive.
  EXPECT_EQ(app.keyWindow(), w.get());
}

TEST_F(WindowTest, HidingTheKeyWindowPassesTheKeyOn) {
  auto a = shownWindow();
  auto b = shownWindow();
  auto borderless = std::make_shared<Window>(Rect(0, 0, 10, 10), StyleMask::borderless);
  borderless->makeKeyAndOrderFront();
  auto& app = ui::Application::shared();
  EXPECT_EQ(app.keyWindow(), b.get()) << "a borderless window cannot become key";
  b->orderOut();
  // The key goes to a and not to the borderless window, although that one was ordered in front
  // more recently.
  EXPECT_EQ(app.keyWindow(), a.get());
}

// A window that comes up under a cover (a borderless window filling its screen, stacked in front
// of it) does not take the keyboard: keys there would press what no one sees.
TEST_F(WindowTest, AWindowUnderACoverDoesNotBecomeKey) {
  auto& app = ui::Application::shared();
  const Rect screen = host.screenList.at(0).frame;
  struct Case {
    const char* name;
    Rect frame;
    uint64_t style;
    const char* role;
    int level;
    bool becomesKey;
  };
  // The first two cases differ by role: the alert has the lower level number, 10 against 11, and
  // still gets the key. The last lies at x 1600, beyond the cover, which fills only the first
  // screen.
  const Case cases[] = {
      {"a titled window of a lower level", Rect(100, 100, 400, 300), StyleMask::titled, "", 11, false},
      {"an alert, above every cover", Rect(100, 100, 400, 150), StyleMask::titled, "alert", 10, true},
      {"a window of the cover's level, ordered in front", Rect(100, 100, 400, 300), StyleMask::titled, "", 21,
       true},
      {"a window on the other screen", Rect(1600, 100, 400, 300), StyleMask::titled, "", 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cover = std::make_shared<Window>(screen, StyleMask::borderless);
    cover->setLevelKey(ui::WindowLevelKey::numberOfKeys);
    // Starts each case without a key window, so a key left over from the case before cannot affect
    // the result.
    ui::Application::shared().setKeyWindow(nullptr);
    cover->orderFront();
    auto window = std::make_shared<Window>(c.frame, c.style);
    window->setRole(c.role);
    window->setLevelKey(c.level);
    window->makeKeyAndOrderFront();
    // The cover withholds only the keyboard; the window is shown in every case.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app.keyWindow() == window.get(), c.becomesKey);
    // Both are hidden so that this cover does not lie over the next case's window.
    cover->orderOut();
    window->orderOut();
  }
}

// The blocking window: borderless, yet it takes the keyboard.
class KeyableCover : public Window {
 public:
  using Window::Window;
  bool canBecomeKey() const override { return true; }
};

TEST_F(WindowTest, TheCoverKeepsTheKeyUntilItHides) {
  auto& app = ui::Application::shared();
  auto below = shownWindow();
  auto cover = std::make_shared<KeyableCover>(host.screenList.at(0).frame, StyleMask::borderless);
  cover->setLevelKey(ui::WindowLevelKey::numberOfKeys);
  cover->makeKeyAndOrderFront();
  EXPECT_EQ(app.keyWindow(), cover.get());
  below->makeKeyAndOrderFront();
  EXPECT_EQ(app.keyWindow(), cover.get()) << "the window came to the front under the cover";
  cover->orderOut();
  // The window refused the key earlier gets it once the cover is gone, with no further call on it.
  EXPECT_EQ(app.keyWindow(), below.get());
}

}  // namespace
}  // namespace uitest
