/*
 * Keeps a table's row views in step with a data source, stacked downwards in a space whose origin
 * is bottom-left. reloadData asks for new views and heights, layout re-measures and moves the
 * existing ones, and a click finds its row by testing their frames. Code and clicks both select
 * through selectRowIndexes, and setSelected tells the data source of a change.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <vector>

#include "platform/os/runloop.h"
#include "platform/ui/event.h"

namespace ui {

double TableViewDataSource::heightOfRow(TableView& tableView, int row) {
  (void)row;
  return tableView.rowHeight;
}

void TableView::registerPrototype(const std::string& identifier, Prototype make) {
  if (make)
    prototypes_[identifier] = std::move(make);
  else
    prototypes_.erase(identifier);
}

std::shared_ptr<View> TableView::makeView(const std::string& identifier) const {
  auto it = prototypes_.find(identifier);
  if (it == prototypes_.end()) return nullptr;
  std::shared_ptr<View> v = it->second();
  if (v) v->setIdentifier(identifier);
  return v;
}

void TableView::reloadData() {
  os::assertMainThread("TableView::reloadData");
  // A row view that has since moved to another parent is not pulled out of it.
  for (const auto& old : rows_)
    if (old->superview() == this) old->removeFromSuperview();
  rows_.clear();
  int count = dataSource_ ? dataSource_->numberOfRows(*this) : 0;
  if (count < 0) count = 0;
  std::vector<double> heights;
  double total = 0;
  for (int row = 0; row < count; ++row) {
    std::shared_ptr<View> v = dataSource_->viewFor(*this, row);
    if (!v) v = View::make();
    double h = dataSource_->heightOfRow(*this, row);
    if (h < 0) h = 0;
    rows_.push_back(std::move(v));
    heights.push_back(h);
    total += h;
  }
  // The table grows to its rows (its scroll view shows a part of it); origin is bottom-left.
  const Rect f = frame();
  setFrame(Rect(f.origin.x, f.origin.y, f.size.width, total));
  // Rows are placed from the top edge down: heights 24 and 30 make a total of 54, with row 0 at y
  // 30 and row 1 at y 0.
  double top = total;
  for (size_t i = 0; i < rows_.size(); ++i) {
    top -= heights[i];
    rows_[i]->setFrame(Rect(0, top, f.size.width, heights[i]));
    addSubview(rows_[i]);
  }
  // Done after the new rows are in, so selectionDidChange sees the reloaded table.
  if (selected_ >= count) setSelected(-1);
  announceContentChange();
}

// The rows follow the table's width and their asked heights (a larger font asks taller rows).
void TableView::layout() {
  std::vector<double> heights;
  double total = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    double h = dataSource_ ? std::max(0.0, dataSource_->heightOfRow(*this, static_cast<int>(i))) : rowHeight;
    heights.push_back(h);
    total += h;
  }
  const Rect f = frame();
  // Here and below, frames are set only when they differ, so a pass over settled rows changes
  // nothing.
  if (f.height() != total) setFrame(Rect(f.origin.x, f.origin.y, f.size.width, total));
  double top = total;
  for (size_t i = 0; i < rows_.size(); ++i) {
    top -= heights[i];
    const Rect want(0, top, f.size.width, heights[i]);
    if (!(rows_[i]->frame() == want)) rows_[i]->setFrame(want);
  }
}

std::shared_ptr<View> TableView::viewAtRow(int row) const {
  if (row < 0 || row >= numberOfRows()) return nullptr;
  return rows_[static_cast<size_t>(row)];
}

int TableView::rowAtPoint(Point p) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i]->frame().contains(p)) return static_cast<int>(i);
  return -1;
}

void TableView::selectRowIndexes(const std::set<int>& rows, bool extend) {
  os::assertMainThread("TableView::selectRowIndexes");
  if (rows.empty() && extend) return;
  int chosen = -1;
  // The set iterates in ascending order, so the first valid index is the lowest. With no valid
  // index, -1 clears the selection.
  for (int r : rows)
    if (r >= 0 && r < numberOfRows()) {
      chosen = r;
      break;
    }
  setSelected(chosen);
}

void TableView::setSelected(int row) {
  if (row == selected_) return;
  selected_ = row;
  if (dataSource_) dataSource_->selectionDidChange(*this);
}

void TableView::mouseDown(const Event& e) {
  int row = rowAtPoint(convertFromWindow(e.locationInWindow));
  // Recorded before selecting, so both selectionDidChange and doubleAction can read clickedRow().
  clicked_ = row;
  if (row >= 0) selectRowIndexes({row});
  if (e.clickCount == 2 && row >= 0 && doubleAction) {
    // Runs a copy, because the action may assign a new doubleAction while it is still running.
    auto keep = std::function<void()>(doubleAction);
    keep();
  }
}

void TableView::rightMouseDown(const Event& e) {
  clicked_ = rowAtPoint(convertFromWindow(e.locationInWindow));
  View::rightMouseDown(e);
}

}  // namespace ui
