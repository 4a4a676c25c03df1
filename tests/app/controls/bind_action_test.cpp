// A control bound to its screen's member function: what the method is handed, and nothing once
// the screen is gone or was never shared.
#include "app/controls/bind_action.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

// Binds a button, and in one test a pair of free-standing weak calls, to the methods of a small
// screen and observes what arrives. The screen's methods append what they were handed to a shared
// log, which the tests read after a click. The other half of the checks concerns lifetime: a
// binding must neither keep the screen alive nor reach it once its last shared owner is gone.
struct Screen : ui::ViewController {
  std::vector<std::string> calls;
  void plain() { calls.push_back("plain"); }
  void withSender(void* sender = nullptr) { calls.push_back(sender ? "sender" : "no sender"); }
  void withControl(ui::Control& control) { calls.push_back("control " + control.identifier()); }
  int answer() { return 42; }
};

class BindActionTest : public ::testing::Test {
 protected:
  support::Harness h{support::bareProgram()};
};

TEST_F(BindActionTest, EachKindOfMethodGetsWhatItTakes) {
  auto screen = std::make_shared<Screen>();
  auto button = ui::Button::make("Go");
  button->setIdentifier("btnGo");
  struct Case {
    const char* what;
    // Captureless lambdas convert to plain function pointers, so one table can hold bindings to
    // methods of different signatures.
    void (*bind)(ui::Control&, Screen*);
    const char* call;
  };
  const Case cases[] = {
      {"no argument", [](ui::Control& c, Screen* s) { bindAction(c, s, &Screen::plain); }, "plain"},
      {"a sender", [](ui::Control& c, Screen* s) { bindAction(c, s, &Screen::withSender); }, "no sender"},
      {"the control", [](ui::Control& c, Screen* s) { bindAction(c, s, &Screen::withControl); },
       "control btnGo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->calls.clear();
    // The button is shared by the cases, so a binding left over from the previous case would add a
    // second entry and fail the comparison.
    c.bind(*button, screen.get());
    EXPECT_TRUE(button->performClick());
    EXPECT_EQ(screen->calls, std::vector<std::string>{c.call});
  }
}

TEST_F(BindActionTest, AControlOutlivingItsScreenOrBoundToAnUnsharedOneCallsNothing) {
  auto button = ui::Button::make("Go");
  auto screen = std::make_shared<Screen>();
  bindAction(*button, screen.get(), &Screen::plain);
  // The weak pointer watches without owning. After the reset it expires only if the binding holds
  // no strong reference.
  std::weak_ptr<Screen> gone = screen;
  screen.reset();
  EXPECT_TRUE(gone.expired()) << "the control keeps its screen alive";
  button->performClick();

  // No shared_ptr owns this screen, so a binding has no lifetime to watch and the click must leave
  // the log empty.
  Screen onStack;
  bindAction(*button, &onStack, &Screen::plain);
  button->performClick();
  EXPECT_TRUE(onStack.calls.empty());
}

TEST_F(BindActionTest, AWeakCallReturnsTheMethodsValueOrNoneOnceTheScreenIsGone) {
  auto screen = std::make_shared<Screen>();
  auto answer = weakly(screen.get(), &Screen::answer);
  // A default argument is not part of a member pointer's type, so the null sender has to come from
  // the weak call itself.
  auto senderless = weakly(screen.get(), &Screen::withSender);
  EXPECT_EQ(answer(), 42);
  senderless();
  EXPECT_EQ(screen->calls, std::vector<std::string>{"no sender"});
  screen.reset();
  // With no screen to ask, the int result falls back to 0, distinct from the 42 above.
  EXPECT_EQ(answer(), 0);
  senderless();
}

}  // namespace
}  // namespace app
