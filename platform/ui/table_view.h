#pragma once
// Table views: one column of rows asked of a data source.
//
// Promises:
//  - reloadData() asks the data source for the number of rows and each row's view and height,
//    and puts the row views in as the table's own subviews (row 0 at the top), so they are found,
//    shown and clicked like any view. A row whose view is nullptr gets an empty view.
//  - makeView(identifier) returns a new view from the prototype registered under that identifier,
//    with the identifier set on it; nullptr when none is registered.
//  - One row at most is selected; selectedRow() is -1 when none. selectRowIndexes (from code) and
//    a click on a row (the user) change the selection and then tell the data source's
//    selectionDidChange, only when the selection changed. A reload keeps the selection while the
//    row still exists.
//  - A second click on a row (clickCount 2) runs doubleAction after the selection (below the rows
//    it runs nothing, as the selection there is not the row clicked); clickedRow() is
//    the row under the last left or right click (-1 below the rows), set before a context menu
//    opens.
//  - The data source is not owned; it must outlive the table or be reset to nullptr.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace ui {

class TableView;

// The data source and delegate of a table.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfRows(TableView& tableView) = 0;
  virtual std::shared_ptr<View> viewFor(TableView& tableView, int row) = 0;
  // The table's rowHeight unless overridden.
  virtual double heightOfRow(TableView& tableView, int row);
  virtual void selectionDidChange(TableView& tableView) { (void)tableView; }
};

// A row's view with the usual text field outlet.
class TableCellView : public View {
 public:
  using View::View;
  std::shared_ptr<TextField> textField;
};

class TableView : public View {
 public:
  using View::View;
  using Prototype = std::function<std::shared_ptr<View>()>;

  TableViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }

  void registerPrototype(const std::string& identifier, Prototype make);
  std::shared_ptr<View> makeView(const std::string& identifier) const;

  void reloadData();
  int numberOfRows() const { return static_cast<int>(rows_.size()); }
  // nullptr outside the rows.
  std::shared_ptr<View> viewAtRow(int row) const;
  // The row whose view holds the point (table coordinates), -1 when none.
  int rowAtPoint(Point p) const;
  double rowHeight = 24;

  int selectedRow() const { return selected_; }
  // Selects the lowest valid index of `rows` (none when there is none); with `extend` an empty
  // set keeps the selection.
  void selectRowIndexes(const std::set<int>& rows, bool extend = false);
  void deselectAll() { selectRowIndexes({}); }

  // A click selects the row under the pointer.
  void mouseDown(const Event& e) override;
  void rightMouseDown(const Event& e) override;
  std::function<void()> doubleAction;
  int clickedRow() const { return clicked_; }
  void layout() override;

 private:
  void setSelected(int row);
  TableViewDataSource* dataSource_ = nullptr;
  std::map<std::string, Prototype> prototypes_;
  std::vector<std::shared_ptr<View>> rows_;
  int selected_ = -1;
  int clicked_ = -1;
};

}  // namespace ui
