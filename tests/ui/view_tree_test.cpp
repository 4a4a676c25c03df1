/*
 * Checks how views, windows and controllers stay in step as the tree changes. Most tests put the
 * views of recording controllers into windows, change the tree or a window's visibility, and
 * compare the shared log with the exact order of hooks expected. Others cover sheets, blocking
 * views, hit testing and class names. A log that is not cleared after the setup still holds the
 * hooks from the setup.
 */
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::View;
using ui::Window;

class ViewTreeTest : public UiTest {
 protected:
  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::shared_ptr<RecordingVc> vc(const std::string& name) {
    return std::make_shared<RecordingVc>(name, log);
  }
};

TEST_F(ViewTreeTest, MovingAViewToAnotherWindowLeavesTheFirst) {
  auto w1 = shownWindow();
  auto w2 = shownWindow();
  auto gate = vc("gate");
  w1->contentView()->addSubview(gate->view());
  ASSERT_EQ(*log, (Log{"gate.willAppear", "gate.didAppear"}));
  log->clear();
  // Both logs are cleared after the setup, so the checks below see the move alone.
  host.log.clear();

  w2->contentView()->addSubview(gate->view());

  // Adding the view elsewhere is enough: it leaves its old parent without a call to
  // removeFromSuperview().
  EXPECT_TRUE(w1->contentView()->subviews().empty());
  ASSERT_EQ(w2->contentView()->subviews().size(), 1u);
  EXPECT_EQ(w2->contentView()->subviews()[0], gate->view());
  EXPECT_EQ(gate->view()->superview(), w2->contentView().get());
  EXPECT_EQ(gate->view()->window(), w2.get());
  // In a move between two visible windows both "will" hooks run before both "did" hooks. Swapping
  // content controllers is different: there the old one finishes before the new one starts.
  EXPECT_EQ(*log, (Log{"gate.willDisappear", "gate.willAppear", "gate.didDisappear", "gate.didAppear"}));
  // The host hears of the controller by its class name, once for each direction.
  EXPECT_EQ(host.log, (Log{"disappear RecordingVc", "appear RecordingVc"}));
  EXPECT_EQ(gate->appearedIn(), w2.get());
}

TEST_F(ViewTreeTest, ReAddingToTheSameParentPutsTheViewInFront) {
  auto w = shownWindow();
  auto a = vc("a");
  auto b = View::make(), c = View::make();
  auto& content = *w->contentView();
  content.addSubview(a->view());
  content.addSubview(b);
  content.addSubview(c);
  log->clear();

  content.addSubview(a->view());

  // Later subviews lie in front, so moving a to the front means moving it from the first place to
  // the last.
  EXPECT_EQ(content.subviews(), (std::vector<std::shared_ptr<View>>{b, c, a->view()}));
  EXPECT_TRUE(log->empty()) << "staying in the same visible window is no appearance";
}

TEST_F(ViewTreeTest, AppearsOnlyWhileTheWindowIsVisible) {
  auto w = std::make_shared<Window>();
  auto child = vc("child");
  auto container = View::make();
  container->addSubview(child->view());

  w->contentView()->addSubview(container);  // as part of a subtree, into a hidden window
  // Being in a window is not enough for an appearance; the window must also be visible.
  EXPECT_TRUE(log->empty());

  w->setIsVisible(true);
  w->setIsVisible(false);
  w->setIsVisible(true);
  // The controller's view sits one level below the removed container, yet it disappears too and
  // loses its window.
  container->removeFromSuperview();

  // Show, hide, show and removal give two hooks each, eight in all.
  EXPECT_EQ(*log, (Log{"child.willAppear", "child.didAppear", "child.willDisappear", "child.didDisappear",
                       "child.willAppear", "child.didAppear", "child.willDisappear", "child.didDisappear"}));
  EXPECT_EQ(child->view()->window(), nullptr);
}

TEST_F(ViewTreeTest, ViewLoadsOnceOnFirstAccess) {
  auto a = vc("a");
  EXPECT_FALSE(a->isViewLoaded());
  // The first access runs loadView() and then viewDidLoad(); the second returns the same view.
  auto& first = a->view();
  auto& second = a->view();
  EXPECT_EQ(first, second);
  EXPECT_TRUE(a->isViewLoaded());
  EXPECT_EQ(a->loads, 1);
  EXPECT_EQ(a->didLoads, 1);
  EXPECT_EQ(a->view()->viewController(), a.get());
}

TEST_F(ViewTreeTest, SwappingTheContentControllerDisappearsTheOldAndAppearsTheNew) {
  auto w = shownWindow();
  auto a = vc("a");
  auto b = vc("b");
  w->setContentViewController(a);
  w->setContentViewController(b);

  EXPECT_EQ(*log, (Log{"a.willAppear", "a.didAppear", "a.willDisappear", "a.didDisappear", "b.willAppear",
                       "b.didAppear"}));
  EXPECT_EQ(w->contentViewController(), b);
  EXPECT_EQ(w->contentView(), b->view());
  EXPECT_EQ(a->view()->window(), nullptr);
  // One load for each controller: swapping a out does not throw its view away, so it can be put
  // back later.
  EXPECT_EQ(a->loads + b->loads, 2) << "a swap makes no controller and loads each view once";

  log->clear();
  w->setContentViewController(a);  // the same screen put in place again appears again
  EXPECT_EQ(*log, (Log{"b.willDisappear", "b.didDisappear", "a.willAppear", "a.didAppear"}));
}

TEST_F(ViewTreeTest, DestroyedWindowLeavesItsViewsWithoutAWindow) {
  auto a = vc("a");
  {
    // The controller keeps its view alive beyond the window. The window must therefore clear the
    // view's pointer to it when it goes, or window() would return a dangling address.
    Window w;  // not shared: goes at the end of the scope
    w.contentView()->addSubview(a->view());
    EXPECT_EQ(a->view()->window(), &w);
  }
  EXPECT_EQ(a->view()->window(), nullptr);
  EXPECT_FALSE(a->isAppeared());
}

TEST_F(ViewTreeTest, SheetShowsOnTheControllerWindowAndDismissHidesIt) {
  auto w = shownWindow();
  auto owner = vc("owner");
  w->setContentViewController(owner);
  auto sheetVc = vc("sheet");
  log->clear();

  owner->presentAsSheet(sheetVc);

  // A plain pointer that owns nothing. The checks through it come before the drain at the end,
  // since work queued there may release the hidden window.
  ui::Window* sheet = sheetVc->sheetWindow();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->role(), "sheet");
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->sheetParent(), w.get());
  EXPECT_EQ(w->attachedSheet(), sheet);
  EXPECT_EQ(sheetVc->presentingViewController(), owner.get());
  EXPECT_EQ(*log, (Log{"sheet.willAppear", "sheet.didAppear"}));

  sheetVc->dismiss();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(w->attachedSheet(), nullptr);
  // Dismissing clears the links on both sides: the window's attached sheet and the controller's
  // presenter.
  EXPECT_EQ(sheetVc->presentingViewController(), nullptr);
  EXPECT_EQ(*log, (Log{"sheet.willAppear", "sheet.didAppear", "sheet.willDisappear", "sheet.didDisappear"}));
  host.exec.drain();
}

// A window that hides takes its sheet with it: the controller can be presented again.
TEST_F(ViewTreeTest, ASheetEndsWithItsWindow) {
  auto w = shownWindow();
  auto owner = vc("owner");
  w->setContentViewController(owner);
  auto sheetVc = vc("sheet");
  owner->presentAsSheet(sheetVc);
  ui::Window* sheet = sheetVc->sheetWindow();
  ASSERT_NE(sheet, nullptr);

  // Only the parent is closed; the sheet is hidden and unlinked as a consequence, without a call
  // to dismiss().
  w->close();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(w->attachedSheet(), nullptr);
  EXPECT_EQ(sheetVc->presentingViewController(), nullptr);
  EXPECT_EQ(sheetVc->sheetWindow(), nullptr);
  host.exec.drain();

  // The parent has to be shown again first. Presenting then succeeds only because closing cleared
  // the controller's old sheet state.
  w->makeKeyAndOrderFront();
  owner->presentAsSheet(sheetVc);
  ASSERT_NE(sheetVc->sheetWindow(), nullptr);
  EXPECT_TRUE(sheetVc->sheetWindow()->isVisible());
  sheetVc->dismiss();
  host.exec.drain();
}

// Behind a shown blocking view nothing takes a key equivalent; beside it and in front all do.
TEST_F(ViewTreeTest, ABlockingViewKeepsKeysFromTheViewsBehindIt) {
  auto root = View::make(ui::Rect(0, 0, 200, 100));
  auto behind = ui::Button::make("Behind");
  behind->setKeyEquivalent("x");
  auto inner = View::make(ui::Rect(0, 0, 100, 100));
  auto deep = ui::Button::make("Deep");
  deep->setKeyEquivalent("y");
  inner->addSubview(deep);
  auto gate = View::make(ui::Rect(0, 0, 200, 100));
  auto onGate = ui::Button::make("OK");
  onGate->setKeyEquivalent("z");
  gate->addSubview(onGate);
  // The order of adding sets the depth: behind and inner lie at the back, gate in front of both.
  root->addSubview(behind);
  root->addSubview(inner);
  root->addSubview(gate);
  int pressed = 0;
  // All three buttons share one counter, so a count of 1 after three keys shows that neither
  // blocked button ran its action.
  for (auto* b : {behind.get(), deep.get(), onGate.get()}) b->setAction([&](ui::Control&) { ++pressed; });
  auto key = [&](const char* c) { return root->performKeyEquivalent(ui::Event::keyDown(0, c)); };

  EXPECT_EQ(deep->blockedBy(), nullptr);
  gate->setBlocksViewsBehind(true);
  EXPECT_EQ(behind->blockedBy(), gate.get());
  // The block reaches into subtrees: deep is not a sibling of gate, but its parent inner lies
  // behind it.
  EXPECT_EQ(deep->blockedBy(), gate.get());
  // The gate's own subviews are not behind it, so its button still works.
  EXPECT_EQ(onGate->blockedBy(), nullptr);
  EXPECT_FALSE(key("x"));
  EXPECT_FALSE(key("y"));
  EXPECT_TRUE(key("z"));
  EXPECT_EQ(pressed, 1);

  // A hidden view stops blocking even though its flag is still set.
  gate->setHidden(true);
  EXPECT_EQ(deep->blockedBy(), nullptr);
  EXPECT_TRUE(key("y"));
  EXPECT_EQ(pressed, 2);
}

TEST_F(ViewTreeTest, HitTestFindsTheFrontmostVisibleViewAndFallsThrough) {
  struct Transparent : View {
    using View::View;
    // The glass lies in front and covers the whole root, so each hit below has to get past a view
    // that answers null.
    View* hitTest(ui::Point) override { return nullptr; }
  };
  auto root = View::make(ui::Rect(0, 0, 100, 100));
  auto back = View::make(ui::Rect(10, 10, 50, 50));
  auto front = View::make(ui::Rect(20, 20, 50, 50));
  auto glass = std::make_shared<Transparent>(ui::Rect(0, 0, 100, 100));
  root->addSubview(back);
  root->addSubview(front);
  root->addSubview(glass);

  // (30,30) lies in both squares and goes to the front one. (15,15) lies only in back, (90,90) in
  // neither and so falls to the root, and (150,10) is outside the root's width of 100.
  EXPECT_EQ(root->hitTest({30, 30}), front.get());
  EXPECT_EQ(root->hitTest({15, 15}), back.get());
  EXPECT_EQ(root->hitTest({90, 90}), root.get());
  EXPECT_EQ(root->hitTest({150, 10}), nullptr);
  front->setHidden(true);
  // The same point now reaches back, since a hidden view is passed over.
  EXPECT_EQ(root->hitTest({30, 30}), back.get());
  EXPECT_TRUE(front->isHiddenOrHasHiddenAncestor());
}

TEST_F(ViewTreeTest, AddingAViewIntoItsOwnSubtreeIsIgnored) {
  auto outer = View::make();
  auto inner = View::make();
  outer->addSubview(inner);
  // Accepting this would make a loop in the tree, with each view an ancestor of the other. Both
  // this call and adding a view to itself leave the tree unchanged.
  inner->addSubview(outer);
  outer->addSubview(outer);
  EXPECT_EQ(outer->superview(), nullptr);
  EXPECT_EQ(inner->superview(), outer.get());
  EXPECT_TRUE(inner->subviews().empty());
}

TEST(ClassName, DropsNamespaces) {
  // A type declared inside a function has that function in its full name as well, so more than a
  // namespace has to be dropped.
  struct LocalVc : ui::ViewController {};
  EXPECT_EQ(ui::View().className(), "View");
  EXPECT_EQ(ui::className(typeid(ui::WindowController)), "WindowController");
  LocalVc local;
  EXPECT_EQ(local.className(), "LocalVc");
}

}  // namespace
}  // namespace uitest
