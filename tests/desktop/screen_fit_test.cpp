// The main screens as the presenter draws them, at 1920x1080 and at 1366x768, measured with the
// real fonts: every shown text fits its frame, texts read at a distance on the large screen, and
// no video panel or mascot lies over a text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/renderer.h"
#include "platform/desktop/style.h"
#include "platform/ui/control.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_role.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tools/quorvel-screenshots/shots.h"

namespace {

// The size the label's text needs within its width (its height unbounded).
QSize needed(const QLabel& label) {
  const QRect box = label.contentsRect();
  if (label.textFormat() == Qt::RichText) {
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    doc.setDocumentMargin(0);
    doc.setHtml(label.text());
    if (label.wordWrap()) doc.setTextWidth(box.width());
    return QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
  }
  int flags = int(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  return QFontMetrics(label.font()).boundingRect(QRect(0, 0, box.width(), 100000), flags, label.text()).size();
}

struct Drawn {
  std::string what;
  QSize need, box;
  int pixelSize = 0;
  ui::TextRole role = ui::TextRole::body;
  ui::Rect frame;
};

// The shown texts of the window's views, as drawn.
std::vector<Drawn> texts(ui::Window& window, desktop::Renderer& renderer) {
  std::vector<Drawn> out;
  std::function<void(ui::View&)> walk = [&](ui::View& v) {
    if (v.isHidden()) return;
    for (const auto& s : v.subviews()) walk(*s);
    auto* field = dynamic_cast<ui::TextField*>(&v);
    auto* button = dynamic_cast<ui::Button*>(&v);
    if ((!field || field->isEditable()) && (!button || button->kind() != ui::ButtonKind::push)) return;
    if (v.displayText().empty()) return;
    QWidget* widget = renderer.widgetFor(v);
    if (!widget) return;
    // A list's rows are body text whatever their outlet's name.
    bool inList = false;
    for (const ui::View* up = v.superview(); up; up = up->superview()) inList |= dynamic_cast<const ui::TableView*>(up) != nullptr;
    Drawn d{v.identifier() + " \"" + v.displayText().substr(0, 40) + "\"", {}, {}, 0,
            inList ? ui::TextRole::body : ui::textRoleOf(v), v.frameInWindow()};
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label) label = widget->findChild<QLabel*>();
    if (label) {
      if (QLayout* layout = widget->layout()) layout->activate();
      d.need = needed(*label);
      d.box = label->contentsRect().size();
      d.pixelSize = label->font().pixelSize();
    } else if (auto* push = qobject_cast<QAbstractButton*>(widget)) {
      const desktop::Style& style = desktop::houseStyle();
      QFontMetrics fm(push->font());
      d.need = QSize(fm.horizontalAdvance(push->text()) + 2 * style.buttonPaddingH + 2,
                     fm.height() + 2 * style.buttonPaddingV + 2);
      d.box = push->size();
      d.pixelSize = push->font().pixelSize();
    } else {
      return;
    }
    out.push_back(d);
  };
  if (window.contentView()) walk(*window.contentView());
  return out;
}

bool overlap(const ui::Rect& a, const ui::Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

std::vector<ui::Rect> panels(ui::Window& window) {
  std::vector<ui::Rect> out;
  std::function<void(ui::View&)> walk = [&](ui::View& v) {
    if (v.isHidden()) return;
    if (dynamic_cast<ui::WebView*>(&v) || dynamic_cast<ui::ImageView*>(&v)) out.push_back(v.frameInWindow());
    for (const auto& s : v.subviews()) walk(*s);
  };
  if (window.contentView()) walk(*window.contentView());
  return out;
}

TEST(ScreenFitTest, EveryTextFitsReadsAtADistanceAndNoPanelCoversIt) {
  desktoptest::ensureQt();
  const std::vector<std::string> routine = {"welcome",      "morning-list", "habit-timer", "habit-finished",
                                            "next-habit-quiz", "log-quantity", "break-start", "shut-off",
                                            "shut-off-emergency"};
  for (QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    screenshots::Options options;
    options.screenSize = size;
    int measured = 0;
    options.inspect = [&](const std::string& name, ui::Window& window, desktop::Renderer& renderer) {
      SCOPED_TRACE(name);
      const bool laidOut = std::find(routine.begin(), routine.end(), name) != routine.end();
      const std::vector<ui::Rect> covering = panels(window);
      for (const Drawn& d : texts(window, renderer)) {
        SCOPED_TRACE(d.what);
        ++measured;
        EXPECT_LE(d.need.width(), d.box.width());
        EXPECT_LE(d.need.height(), d.box.height());
        if (!laidOut) continue;
        for (const ui::Rect& panel : covering) EXPECT_FALSE(overlap(panel, d.frame));
        if (size.height() == 1080) {
          EXPECT_GE(d.pixelSize, 20);
          if (d.role == ui::TextRole::title) {
            EXPECT_GE(d.pixelSize, 36);
          }
        }
      }
    };
    for (const auto& shot : screenshots::takeShots(options)) EXPECT_EQ(shot.problem, "") << shot.name;
    EXPECT_GT(measured, 20);
  }
}

}  // namespace
