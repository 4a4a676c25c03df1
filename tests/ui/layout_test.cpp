/*
 * Checks constraints by the frames they produce, and by whether they stay active when views move
 * or vanish. The y axis points up, so a view's top edge is its y plus its height, and a negative
 * top constant lowers that edge. After changing a constant or a container's size, the tests lay
 * out the container before reading a frame again.
 */
#include <gtest/gtest.h>

#include "platform/ui/control.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::Constraint;
using ui::LayoutAttribute;
using ui::Rect;
using ui::View;

TEST(Layout, PinToEdgesMakesFourActiveConstraintsAndFollowsTheContainer) {
  auto container = View::make(Rect(0, 0, 400, 300));
  auto sub = View::make(Rect(5, 5, 10, 10));
  container->addSubview(sub);

  auto cs = ui::pinToEdges(*container, *sub);

  ASSERT_EQ(cs.size(), 4u);
  // The order of the result matters to callers that index it, as this test does below with cs[0]
  // for the top and cs[2] for the leading edge.
  const LayoutAttribute order[] = {LayoutAttribute::top, LayoutAttribute::bottom, LayoutAttribute::leading,
                                   LayoutAttribute::trailing};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(cs[i]->isActive());
    EXPECT_EQ(cs[i]->constant(), 0);
    EXPECT_EQ(cs[i]->firstItem(), sub);
    EXPECT_EQ(cs[i]->secondItem(), container);
    EXPECT_EQ(cs[i]->firstAttribute(), order[i]);
    EXPECT_EQ(cs[i]->secondAttribute(), order[i]);
  }
  EXPECT_FALSE(sub->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(sub->frame(), Rect(0, 0, 400, 300));

  container->setFrameSize({600, 500});
  container->layoutSubtreeIfNeeded();
  EXPECT_EQ(sub->frame(), Rect(0, 0, 600, 500));

  cs[0]->setConstant(-20);  // top inset
  cs[2]->setConstant(10);   // leading inset
  container->layoutSubtreeIfNeeded();
  // The left edge moves to 10, leaving a width of 600 - 10 = 590. The top edge drops to 500 - 20 =
  // 480 while the bottom stays at 0, so the height is 480.
  EXPECT_EQ(sub->frame(), Rect(10, 0, 590, 480));
}

TEST(Layout, SizeAndCentreConstraintsApply) {
  auto container = View::make(Rect(0, 0, 400, 300));
  auto box = View::make();
  container->addSubview(box);
  auto height = Constraint::constantSize(*box, LayoutAttribute::height, 32 * 2 + 34);
  auto width = Constraint::constantSize(*box, LayoutAttribute::width, 100);
  auto cx = Constraint::make(*box, LayoutAttribute::centerX, container.get(), LayoutAttribute::centerX);
  auto top = Constraint::make(*box, LayoutAttribute::top, container.get(), LayoutAttribute::top, -10);
  Constraint::activate({height, width, cx, top});
  container->layoutSubtreeIfNeeded();
  // Centring gives x = (400 - 100) / 2 = 150. The top edge sits at 300 - 10 = 290 and the height
  // is 98, so y = 290 - 98 = 192.
  EXPECT_EQ(box->frame(), Rect(150, 192, 100, 98));

  height->setConstant(32 * 2 + 34 + 19);
  container->layoutSubtreeIfNeeded();
  // The top edge stays at 290, so the 19 extra points grow downwards: y = 290 - 117 = 173.
  EXPECT_EQ(box->frame(), Rect(150, 173, 100, 117));

  height->setActive(false);
  EXPECT_FALSE(height->isActive());
  // Deactivating takes height off the view's list, although the test still holds it. Width, centre
  // and top remain.
  EXPECT_EQ(box->constraints().size(), 3u);
}

TEST(Layout, MovingAPinnedViewDropsItsOldPins) {
  auto first = View::make(Rect(0, 0, 100, 100));
  auto second = View::make(Rect(0, 0, 300, 200));
  auto gate = View::make();
  first->addSubview(gate);
  auto oldPins = ui::pinToEdges(*first, *gate);

  // Adding the view to another parent moves it without an explicit removal. Its old pins must go
  // inactive, or it would be tied to two containers of different sizes.
  second->addSubview(gate);
  for (auto& c : oldPins) EXPECT_FALSE(c->isActive());
  auto newPins = ui::pinToEdges(*second, *gate);
  second->setFrameSize({320, 240});
  second->layoutSubtreeIfNeeded();
  EXPECT_EQ(gate->frame(), Rect(0, 0, 320, 240));
  EXPECT_TRUE(first->constraints().empty());
}

TEST(Layout, ConstraintWithAVanishedItemDoesNothing) {
  auto container = View::make(Rect(0, 0, 100, 100));
  std::shared_ptr<Constraint> c;
  {
    auto sub = View::make();
    container->addSubview(sub);
    c = Constraint::make(*sub, LayoutAttribute::top, container.get(), LayoutAttribute::top);
    // Once out of its parent, the view dies with this scope, while c lives on. The constraint must
    // therefore not keep its items alive.
    sub->removeFromSuperview();
  }
  // Activating is harmless but has no effect, since the first item is gone.
  c->setActive(true);
  EXPECT_FALSE(c->isActive());
  container->layoutSubtreeIfNeeded();
  EXPECT_EQ(c->firstItem(), nullptr);
}

}  // namespace
}  // namespace uitest
