// Tables: the rows are the table's own subviews (rendered like any view); the table widget marks
// the selected row under them and turns a click on a row into the model's selection.
#include <QMouseEvent>
#include <QPainter>

#include "platform/desktop/renderer.h"
#include "platform/desktop/screen_map.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/table_view.h"

namespace desktop {
namespace {

class TableWidget : public QWidget {
 public:
  TableWidget(std::weak_ptr<ui::View> table, QWidget* parent) : QWidget(parent), table_(std::move(table)) {
    setAttribute(Qt::WA_StyledBackground, true);
  }
  QRect highlight;
  QColor highlightColor;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    if (highlight.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(highlightColor);
    p.drawRoundedRect(highlight, houseStyle().controlRadius, houseStyle().controlRadius);
  }
  // Clicks that the row's own controls did not take.
  void mousePressEvent(QMouseEvent* e) override {
    auto view = table_.lock();
    if (!view || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    auto& table = static_cast<ui::TableView&>(*view);
    int row = table.rowAtPoint(modelPoint(e->position(), table.frame().height()));
    if (row < 0) return QWidget::mousePressEvent(e);
    postInput(*this, table_, [row](ui::View& v) { static_cast<ui::TableView&>(v).selectRowIndexes({row}); });
    e->accept();
  }

 private:
  std::weak_ptr<ui::View> table_;
};

}  // namespace

ViewRenderer tableViewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    return new TableWidget(v.weakSelf(), parent);
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* widget = dynamic_cast<TableWidget*>(&w);
    if (!widget) return false;
    auto& table = static_cast<ui::TableView&>(v);
    QRect highlight;
    if (auto row = table.viewAtRow(table.selectedRow()))
      highlight = qtRect(row->frame(), table.frame().height());
    QColor color = houseStyle().selection;
    if (widget->highlight != highlight || widget->highlightColor != color) {
      widget->highlight = highlight;
      widget->highlightColor = color;
      widget->update();
    }
    takeSettled(w);
    applyLook(w, v, Css());
    return true;
  };
  return r;
}

}  // namespace desktop
