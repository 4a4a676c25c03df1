// Table views: rows from the data source as real subviews, prototypes, and the selection with
// its change notice (from code and from a click on a row's label).
#include "platform/ui/table_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/event.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::Event;
using ui::EventType;
using ui::Rect;

// Feeds the table from a plain list. Changing names does nothing by itself; the tests call
// reloadData() afterwards to make the table read it.
struct Names : ui::TableViewDataSource {
  std::vector<std::string> names;
  int selectionChanges = 0;
  int numberOfRows(ui::TableView&) override { return static_cast<int>(names.size()); }
  std::shared_ptr<ui::View> viewFor(ui::TableView& table, int row) override {
    auto cell = std::dynamic_pointer_cast<ui::TableCellView>(table.makeView("cell"));
    // makeView() gives null when no prototype is registered under the name. Null is passed on, and
    // the table then puts an empty view in that row.
    if (!cell) return nullptr;
    cell->textField->setStringValue(names[static_cast<size_t>(row)]);
    return cell;
  }
  // Row 0 is taller than the rest, so a wrong stacking order or a fixed row height would show up
  // in the frames.
  double heightOfRow(ui::TableView&, int row) override { return row == 0 ? 30 : 20; }
  void selectionDidChange(ui::TableView&) override { ++selectionChanges; }
};

// Builds one row view. The label is set as textField, which viewFor() fills, and is also added as
// a subview, so that it can be found by identifier and hit by a click.
std::shared_ptr<ui::View> makeCell() {
  auto cell = std::make_shared<ui::TableCellView>();
  cell->textField = ui::TextField::label("");
  cell->textField->setIdentifier("lblTitle");
  cell->textField->setFrame(Rect(0, 0, 100, 20));
  cell->addSubview(cell->textField);
  return cell;
}

class TableViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = shownWindow();
    table = std::make_shared<ui::TableView>(Rect(0, 0, 300, 10));
    table->registerPrototype("cell", makeCell);
    table->setDataSource(&source);
    window->contentView()->addSubview(table);
  }
  // The table holds the address of source, a member declared after it and therefore destroyed
  // before it. Clearing the data source here keeps the table from reaching a dead object during
  // teardown.
  void TearDown() override { table->setDataSource(nullptr); }
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::TableView> table;
  Names source;
};

TEST_F(TableViewTest, RowsAreSubviewsStackedFromTheTopAndAReloadReplacesThem) {
  source.names = {"Stretch", "Water", "Read"};
  table->reloadData();
  ASSERT_EQ(table->numberOfRows(), 3);
  ASSERT_EQ(table->subviews().size(), 3u);
  // The table grows from its height of 10 to the sum of its rows, 30 + 20 + 20 = 70. The y axis
  // points up, so row 0 starts at 70 - 30 = 40 and the last row at 0.
  EXPECT_EQ(table->frame(), Rect(0, 0, 300, 70));
  EXPECT_EQ(table->viewAtRow(0)->frame(), Rect(0, 40, 300, 30));
  EXPECT_EQ(table->viewAtRow(2)->frame(), Rect(0, 0, 300, 20));
  EXPECT_EQ(table->viewAtRow(1)->identifier(), "cell");
  EXPECT_EQ(table->viewAtRow(1)->window(), window.get());
  // An index past the last row gives null instead of failing.
  EXPECT_EQ(table->viewAtRow(3), nullptr);

  source.names = {"Walk"};
  table->reloadData();
  // A reload does not add to the old row views: three become one, and the label found is the new
  // row's.
  ASSERT_EQ(table->subviews().size(), 1u);
  EXPECT_EQ(table->findView("lblTitle")->displayText(), "Walk");
}

TEST_F(TableViewTest, WithoutAPrototypeTheRowsAreEmptyViews) {
  EXPECT_EQ(table->makeView("other"), nullptr);
  // Registering null takes away the prototype from SetUp, so viewFor() returns null. The row still
  // counts and still has a view.
  table->registerPrototype("cell", nullptr);
  source.names = {"Stretch"};
  table->reloadData();
  ASSERT_EQ(table->numberOfRows(), 1);
  EXPECT_TRUE(table->viewAtRow(0)->subviews().empty());
}

TEST_F(TableViewTest, SelectionChangesAreToldOnceEachAndSurviveAReloadWhileTheRowExists) {
  source.names = {"Stretch", "Water", "Read"};
  table->reloadData();
  EXPECT_EQ(table->selectedRow(), -1);
  table->selectRowIndexes({7, 2});  // 7 is no row: the lowest valid index is taken
  EXPECT_EQ(table->selectedRow(), 2);
  table->selectRowIndexes({2});
  EXPECT_EQ(source.selectionChanges, 1) << "the same selection again is no change";
  // With true as the second argument, an empty set leaves row 2 selected.
  table->selectRowIndexes({}, true);
  EXPECT_EQ(table->selectedRow(), 2);

  table->reloadData();
  EXPECT_EQ(table->selectedRow(), 2);
  source.names = {"Stretch"};
  table->reloadData();
  EXPECT_EQ(table->selectedRow(), -1);
  // The first reload kept row 2 and told nothing. The second left a single row, so the selection
  // fell to -1, and that counts as the second change.
  EXPECT_EQ(source.selectionChanges, 2);
}

TEST_F(TableViewTest, AClickOnARowsLabelSelectsThatRow) {
  source.names = {"Stretch", "Water"};
  table->reloadData();
  // Row 1 lies at y 0...20 of the table; its label fills the row's left part.
  ui::Application::shared().sendEvent(Event::mouse(EventType::leftMouseDown, {10, 10}, window.get()));
  ui::Application::shared().sendEvent(Event::mouse(EventType::leftMouseUp, {10, 10}, window.get()));
  EXPECT_EQ(table->selectedRow(), 1);
  // The press and the release together make one change, not two.
  EXPECT_EQ(source.selectionChanges, 1);
}

TEST_F(TableViewTest, ADoubleClickOnARowRunsTheDoubleActionAndARightClickNotesItsRow) {
  source.names = {"Stretch", "Water"};
  table->reloadData();
  int doubled = 0;
  table->doubleAction = [&] { ++doubled; };
  // Sends a single event with a chosen click count, so a double click is just a press whose count
  // is 2.
  auto click = [&](EventType type, ui::Point at, int count) {
    Event e = Event::mouse(type, at, window.get());
    e.clickCount = count;
    ui::Application::shared().sendEvent(e);
  };
  // y 10 lies in row 1, which spans 0 to 20. The same press selects the row, notes it as clicked
  // and runs the double action.
  click(EventType::leftMouseDown, {10, 10}, 2);
  EXPECT_EQ(doubled, 1);
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_EQ(table->clickedRow(), 1);
  // The rows add up to 50, so y 30 lies in row 0, which spans 20 to 50. A count of 1 selects
  // without running the double action.
  click(EventType::leftMouseDown, {10, 30}, 1);
  EXPECT_EQ(doubled, 1);
  EXPECT_EQ(table->selectedRow(), 0);
  // A right click moves clickedRow to 1 but leaves the selection on row 0, so the two can differ.
  click(EventType::rightMouseDown, {10, 10}, 1);
  EXPECT_EQ(table->clickedRow(), 1);
  EXPECT_EQ(table->selectedRow(), 0);
}

}  // namespace
}  // namespace uitest
