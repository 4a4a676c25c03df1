#pragma once
// The texts of a window as the presenter draws them, measured with the real fonts: what each
// needs within its width and what its frame gives it.
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/renderer.h"
#include "platform/desktop/style.h"
#include "platform/ui/button.h"
#include "platform/ui/popup.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_role.h"
#include "platform/ui/window.h"

namespace desktoptest {

// The size the label's text needs within its width (its height unbounded).
inline QSize needed(const QLabel& label) {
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
  return QFontMetrics(label.font())
      .boundingRect(QRect(0, 0, box.width(), 100000), flags, label.text())
      .size();
}

struct Drawn {
  std::string what;
  QSize need, box;
  int pixelSize = 0;
  ui::TextRole role = ui::TextRole::body;
  ui::Rect frame;
  bool pushButton = false;    // its title stands inside the button's padding
  QWidget* widget = nullptr;  // what draws it
};

// The shown texts of the window's views, as drawn.
inline std::vector<Drawn> texts(ui::Window& window, desktop::Renderer& renderer) {
  std::vector<Drawn> out;
  std::function<void(ui::View&)> walk = [&](ui::View& v) {
    if (v.isHidden()) return;
    for (const auto& s : v.subviews()) walk(*s);
    auto* field = dynamic_cast<ui::TextField*>(&v);
    auto* button = dynamic_cast<ui::Button*>(&v);
    // A pop-up shows each of its items in turn: the widest must fit.
    if (auto* popUp = dynamic_cast<ui::PopUpButton*>(&v)) {
      auto* combo = qobject_cast<QComboBox*>(renderer.widgetFor(v));
      if (!combo || popUp->itemTitles().empty()) return;
      Drawn d{v.identifier() + " (its widest item)",
              combo->sizeHint(),
              combo->size(),
              combo->font().pixelSize(),
              ui::TextRole::body,
              v.frameInWindow()};
      d.widget = combo;
      out.push_back(d);
      return;
    }
    const bool choice =
        button && (button->kind() == ui::ButtonKind::checkBox || button->kind() == ui::ButtonKind::radio);
    if ((!field || field->isEditable()) && (!button || (button->kind() != ui::ButtonKind::push && !choice)))
      return;
    if (v.displayText().empty()) return;
    QWidget* widget = renderer.widgetFor(v);
    if (!widget) return;
    // A list's rows are body text whatever their outlet's name.
    bool inList = false;
    for (const ui::View* up = v.superview(); up; up = up->superview())
      inList |= dynamic_cast<const ui::TableView*>(up) != nullptr;
    Drawn d{v.identifier() + " \"" + v.displayText().substr(0, 40) + "\"",
            {},
            {},
            0,
            inList ? ui::TextRole::body : ui::textRoleOf(v),
            v.frameInWindow()};
    d.widget = widget;
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label) label = widget->findChild<QLabel*>();
    if (label) {
      if (QLayout* layout = widget->layout()) layout->activate();
      d.need = needed(*label);
      d.box = label->contentsRect().size();
      d.pixelSize = label->font().pixelSize();
    } else if (auto* box = qobject_cast<QAbstractButton*>(widget); box && choice) {
      // A check box's or radio button's box and title on one line.
      d.need = box->sizeHint();
      d.box = box->size();
      d.pixelSize = box->font().pixelSize();
    } else if (auto* push = qobject_cast<QAbstractButton*>(widget)) {
      const desktop::Style& style = desktop::houseStyle();
      QFontMetrics fm(push->font());
      d.need = QSize(fm.horizontalAdvance(push->text()) + 2 * style.buttonPaddingH + 2,
                     fm.height() + 2 * style.buttonPaddingV + 2);
      d.box = push->size();
      d.pixelSize = push->font().pixelSize();
      d.pushButton = true;
    } else {
      return;
    }
    out.push_back(d);
  };
  if (window.contentView()) walk(*window.contentView());
  return out;
}

}  // namespace desktoptest
