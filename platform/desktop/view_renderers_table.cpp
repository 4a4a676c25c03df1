// Tables: the rows are the table's own subviews (rendered like any view); the table widget marks
// the selected row under them and turns a click on a row into the model's selection.
#include <QMouseEvent>
#include <QPainter>

#include "platform/desktop/renderer.h"
#include "platform/desktop/screen_map.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/event.h"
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
  // Clicks that the row's own controls did not take. A right click opens the table's context
  // menu through the model, which first notes the row it hit; a double click runs the table's
  // double action after selecting.
  void mousePressEvent(QMouseEvent* e) override {
    auto view = table_.lock();
    if (!view) return QWidget::mousePressEvent(e);
    auto& table = static_cast<ui::TableView&>(*view);
    const ui::Point at = modelPoint(e->position(), table.frame().height());
    if (e->button() == Qt::RightButton) {
      postInput(*this, table_, [at](ui::View& v) {
        ui::Event down = ui::Event::mouse(ui::EventType::rightMouseDown, v.convertToWindow(at), v.window());
        v.rightMouseDown(down);
      });
      e->accept();
      return;
    }
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    int row = table.rowAtPoint(at);
    if (row < 0) return QWidget::mousePressEvent(e);
    postInput(*this, table_, [row](ui::View& v) { static_cast<ui::TableView&>(v).selectRowIndexes({row}); });
    e->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(e);
    auto view = table_.lock();
    if (!view) return;
    const ui::Point at = modelPoint(e->position(), static_cast<ui::TableView&>(*view).frame().height());
    postInput(*this, table_, [at](ui::View& v) {
      ui::Event down = ui::Event::mouse(ui::EventType::leftMouseDown, v.convertToWindow(at), v.window());
      down.clickCount = 2;
      v.mouseDown(down);
    });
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
