// Text views: the user's typing and the change delegate, and pasting through the responder chain.
#include "platform/ui/text_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/pasteboard.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::TextView;

// The delegate collects each text it is told about, so the final comparison covers all the steps:
// setString() and both refused inputs must leave no entry.
TEST(TextViewText, OnlyTheUsersTypingCallsTheChangeDelegate) {
  auto v = TextView::make("old");
  std::vector<std::string> seen;
  v->textDidChange = [&](TextView& t) { seen.push_back(t.string()); };
  v->setString("from code");
  EXPECT_TRUE(seen.empty());

  // The typed text replaces the whole content, here "from code"; it is not appended.
  EXPECT_TRUE(v->userTyped("I plan to write"));
  EXPECT_EQ(v->displayText(), "I plan to write");
  // The caret goes behind the last of the 15 characters, with nothing selected.
  EXPECT_EQ(v->selectedRange(), (ui::TextRange{15, 0}));

  v->setEditable(false);
  EXPECT_FALSE(v->userTyped("x"));
  // Editing is switched back on before the view is disabled, so each of the two switches is shown
  // to stop typing on its own.
  v->setEditable(true);
  v->setEnabled(false);
  EXPECT_FALSE(v->userTyped("x"));
  EXPECT_EQ(seen, std::vector<std::string>{"I plan to write"});
}

class TextViewInWindow : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = shownWindow();
    view = TextView::make("héllo world");
    window->contentView()->addSubview(view);
    // The actions are sent without a target and find their view through the responder chain, so
    // the view has to be first responder.
    ASSERT_TRUE(window->makeFirstResponder(view.get()));
    view->textDidChange = [this](TextView&) { ++changes; };
  }
  bool send(const std::string& action) { return ui::Application::shared().sendAction(action, nullptr); }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<TextView> view;
  int changes = 0;
};

TEST_F(TextViewInWindow, PasteReplacesTheSelectionWithThePasteboardsText) {
  ui::Pasteboard::general().setString("brave new");
  view->setSelectedRange({6, 5});  // "world", after a two-byte é
  EXPECT_TRUE(send("paste:"));
  EXPECT_EQ(view->string(), "héllo brave new");
  // The text has 15 characters but 16 bytes in UTF-8. Ranges count characters, so the caret is at
  // 15.
  EXPECT_EQ(view->selectedRange(), (ui::TextRange{15, 0}));
  EXPECT_EQ(changes, 1);

  EXPECT_TRUE(send("selectAll:"));
  EXPECT_TRUE(send("copy:"));
  // The pasteboard held "brave new" until here, so the full text proves that copy took the new
  // selection.
  EXPECT_EQ(ui::Pasteboard::general().string(), "héllo brave new");
}

TEST_F(TextViewInWindow, AViewThatIsNotEditableLeavesPasteToTheRestOfTheChain) {
  view->setEditable(false);
  ui::Pasteboard::general().setString("x");
  // False means that nothing in the chain took the action.
  EXPECT_FALSE(send("paste:"));
  EXPECT_EQ(view->string(), "héllo world");
  EXPECT_EQ(changes, 0);
}

class RefusingView : public TextView {
 public:
  // Replaces the base method without calling it, so the action is taken but no text goes in.
  void paste(void*) override { ++refused; }
  int refused = 0;
};

TEST_F(UiTest, ASubclassReplacesWhatAPasteDoes) {
  auto w = shownWindow();
  auto v = std::make_shared<RefusingView>();
  v->setString("kept");
  w->contentView()->addSubview(v);
  w->makeFirstResponder(v.get());
  ui::Pasteboard::general().setString("x");
  // The action counts as handled because the override ran, although the text stays as it was.
  EXPECT_TRUE(ui::Application::shared().sendAction("paste:", nullptr));
  EXPECT_EQ(v->refused, 1);
  EXPECT_EQ(v->string(), "kept");
}

}  // namespace
}  // namespace uitest
