// Scroll views: the document shows from its top, scrolling stays within the document, and a
// rectangle is scrolled into view with the least movement.
#include "platform/ui/scroll_view.h"

#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace {

class ScrollViewTest : public uitest::UiTest {};

TEST_F(ScrollViewTest, ShowsTheTopAndScrollsWithinTheDocument) {
  auto scroll = ui::ScrollView::make(ui::Rect(0, 0, 200, 100));
  auto document = ui::View::make(ui::Rect(0, 0, 50, 400));
  scroll->setDocumentView(document);
  // The document's top edge meets the scroll view's, as wide as it less the gutter.
  EXPECT_EQ(document->frame(), ui::Rect(0, -300, 200 - ui::ScrollView::kScrollerWidth, 400));
  EXPECT_EQ(scroll->visibleRect().maxY(), 400);

  struct Case {
    double to, shown;
  } cases[] = {{-20, 0}, {120, 120}, {300, 300}, {900, 300}};
  for (const Case& c : cases) {
    scroll->scrollTo(c.to);
    EXPECT_EQ(scroll->scrolledFromTop(), c.shown) << c.to;
    EXPECT_EQ(document->frame().minY(), -300 + c.shown) << c.to;
  }
  // A document that shrinks below the view's height goes back to its top.
  document->setFrameSize(ui::Size{50, 60});
  scroll->layoutSubtreeIfNeeded();
  EXPECT_EQ(scroll->scrolledFromTop(), 0);
  EXPECT_EQ(document->frame().maxY(), 100);
}

TEST_F(ScrollViewTest, ScrollsARectangleIntoViewTheLeastWay) {
  auto scroll = ui::ScrollView::make(ui::Rect(0, 0, 200, 100));
  scroll->setDocumentView(ui::View::make(ui::Rect(0, 0, 200, 400)));
  // Rectangles in document coordinates (origin at its bottom): the last 40 points, then a row
  // near the top, then one already shown.
  scroll->scrollRectToVisible(ui::Rect(0, 0, 10, 40));
  EXPECT_EQ(scroll->scrolledFromTop(), 300);
  scroll->scrollRectToVisible(ui::Rect(0, 340, 10, 20));
  EXPECT_EQ(scroll->scrolledFromTop(), 40);
  scroll->scrollRectToVisible(ui::Rect(0, 300, 10, 20));
  EXPECT_EQ(scroll->scrolledFromTop(), 40);
}

}  // namespace
