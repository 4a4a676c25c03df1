// What the preferences' lists and sheets need of the presenter: the colour well's swatch, and a
// table's double and right clicks reaching the model.
#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "platform/desktop/renderer.h"
#include "platform/ui/color_well.h"
#include "platform/ui/menu.h"
#include "platform/ui/table_view.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

// Two rows are enough to tell the clicks apart: the double click goes to row 0 and the right click
// to row 1.
class TwoRows : public ui::TableViewDataSource {
 public:
  int numberOfRows(ui::TableView&) override { return 2; }
  std::shared_ptr<ui::View> viewFor(ui::TableView&, int) override {
    return std::make_shared<ui::TableCellView>();
  }
};

class CountingDelegate : public ui::MenuDelegate {
 public:
  void menuWillOpen(ui::Menu&) override { ++opened; }
  int opened = 0;
};

class PreferenceRenderersTest : public DesktopTest {
 protected:
  desktop::Renderer renderer;
};

TEST_F(PreferenceRenderersTest, TheColourWellShowsTheModelsColour) {
  auto window = shownWindow();
  auto well = std::make_shared<ui::ColorWell>(ui::Rect(20, 20, 60, 30));
  well->setColor(ui::Color::rgb255(0, 200, 0));
  window->contentView()->addSubview(well);
  // Renders again at each call, so the second reading shows the new colour only if the renderer
  // updates a well it has already drawn.
  auto centre = [&] {
    const QRect r = pixelsOf(*window, *well);
    return renderer.render(*window)->grab().toImage().pixelColor(r.center());
  };
  EXPECT_EQ(centre(), QColor(0, 200, 0));
  well->setColor(ui::Color::rgb255(200, 0, 0));
  EXPECT_EQ(centre(), QColor(200, 0, 0));
}

TEST_F(PreferenceRenderersTest, ATablesDoubleAndRightClicksReachTheModel) {
  auto window = shownWindow();
  TwoRows rows;
  auto table = std::make_shared<ui::TableView>(ui::Rect(20, 100, 200, 0));
  table->setDataSource(&rows);
  int doubled = 0;
  table->doubleAction = [&] { ++doubled; };
  CountingDelegate delegate;
  auto menu = std::make_shared<ui::Menu>();
  menu->setDelegate(&delegate);
  table->setMenu(menu);
  window->contentView()->addSubview(table);
  table->reloadData();
  renderer.render(*window);
  QWidget* widget = renderer.widgetFor(*table);
  ASSERT_NE(widget, nullptr);
  // Both rectangles are in the window's pixels; taking the table's top left from the row's centre
  // gives a point in the table widget's own coordinates, which a mouse event needs.
  auto pointIn = [&](int row) {
    const QRect r = pixelsOf(*window, *table->viewAtRow(row));
    return QPointF(r.center() - pixelsOf(*window, *table).topLeft());
  };
  // sendEvent() returns once Qt has handled the event; running the main queue after it lets work
  // queued by the handler reach the model before the checks.
  auto send = [&](QEvent::Type type, Qt::MouseButton button, QPointF at) {
    QMouseEvent e(type, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
    runMainQueue();
  };

  // No single press comes first, so both the action and the selection must follow from the double
  // click alone.
  send(QEvent::MouseButtonDblClick, Qt::LeftButton, pointIn(0));
  EXPECT_EQ(doubled, 1);
  EXPECT_EQ(table->selectedRow(), 0);

  // Row 0 is still selected here, so a clicked row of 1 has to come from the pointer's place.
  send(QEvent::MouseButtonPress, Qt::RightButton, pointIn(1));
  EXPECT_EQ(table->clickedRow(), 1);
  EXPECT_EQ(delegate.opened, 1);
  EXPECT_TRUE(menu->isOpen());
  // Closed while the delegate and the rows, both locals, still exist.
  menu->close();
}

}  // namespace
}  // namespace desktoptest
