#pragma once
// Helpers shared by the view renderers (the plain conversions are in qt_conversions.h).
//
// Promises:
//  - setFontIfChanged sets only a font that differs from the one last asked for, so a refresh
//    that changes nothing costs no restyle and no repaint.
//  - postInput hands a user's input to the model as one main-queue item; until it has run the
//    widget counts as having pending input (a refresh keeps what the user did), and once the
//    last one ran the widget is compared with the model again (takeSettled).
//  - The per-control renderers (view_renderers*.cpp) are made by the functions at the end.
#include <QFont>
#include <QImageReader>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/qt_conversions.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/style.h"
#include "platform/ui/attributed_string.h"
#include "platform/ui/color.h"
#include "platform/ui/control.h"

namespace desktop {

// Marks a widget whose look is its style sheet alone (a plain view, a box): what it draws changes
// only with its style sheet, its place and whether it shows.
class DrawnByStyle {
 public:
  virtual ~DrawnByStyle() = default;
  virtual bool drawnByStyleAlone() const { return true; }
};
inline bool drawnByStyleAlone(const QWidget& w) {
  auto* marked = dynamic_cast<const DrawnByStyle*>(&w);
  return marked && marked->drawnByStyleAlone();
}

// Compared with the font last asked for, not with the widget's: a style sheet may give the widget
// another one, and asking again on every refresh would restyle and repaint it each time.
inline void setFontIfChanged(QWidget& w, const QFont& f) {
  QVariant asked = w.property("quorvelFont");
  if (asked.isValid() && asked.value<QFont>() == f) return;
  w.setProperty("quorvelFont", f);
  w.setFont(f);
}

// The control's font in the house style (its own font when it set one).
inline void applyFont(QWidget& w, const ui::Control& c) {
  setFontIfChanged(w, houseStyle().fontFor(c, c.font()));
}

// A font the style chose for a role, shrunk until the text fits `box` (never below body size).
QFont fitFont(QFont font, const QString& text, QSize box, bool wrap);

// CSS declarations for one widget; a property set again replaces the earlier value.
class Css {
 public:
  Css& set(const QString& property, const QString& value) {
    for (auto& d : decls_)
      if (d.first == property) {
        d.second = value;
        return *this;
      }
    decls_.emplace_back(property, value);
    return *this;
  }
  bool empty() const { return decls_.empty(); }
  QString body() const {
    QString s;
    for (const auto& d : decls_) s += d.first + QStringLiteral(": ") + d.second + QStringLiteral("; ");
    return s;
  }

 private:
  std::vector<std::pair<QString, QString>> decls_;
};

// A layer's shadow in Qt terms: its colour with the layer's opacity, and its offset with y down.
inline QColor shadowColorOf(const ui::Layer& layer) {
  QColor c = Renderer::qColor(layer.shadowColor);
  c.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * layer.shadowOpacity, 0.0, 1.0)));
  return c;
}
inline QPointF shadowOffsetOf(const ui::Layer& layer) {
  return QPointF(layer.shadowOffset.width, -layer.shadowOffset.height);
}

// Styles the widget by its own name only (children keep theirs): `css` plus the view's layer's
// fill, border and corner radius, and the layer's shadow as a drop-shadow effect.
void applyLook(QWidget& w, const ui::View& view, Css css);

// The file of an image (nullopt when it has none or it is missing).
std::optional<QString> imageFile(const ui::Image& image, Renderer& renderer);
// A reader of the file in the format its name says, so Qt opens no image plugin to guess it (a
// PNG is read without loading the GIF, ICO and JPEG plugins); by its contents when the name says
// another format.
std::unique_ptr<QImageReader> imageReader(const QString& file);
// The image's pixels at its own size (or the model's size when it gives one); null when missing.
// The system images the program names, drawn here (the rest are empty): a play triangle, a
// stop square, the network (the icon theme's, else a drawn globe).
QPixmap systemImagePixmap(const std::string& name, QSize size);
QPixmap loadPixmap(const ui::Image& image, Renderer& renderer);

// Rich text of styled runs: model text escaped, never read as markup; attachments inline images.
QString richText(const ui::AttributedString& text, Renderer& renderer);

void postInput(QWidget& w, std::weak_ptr<ui::View> view, std::function<void(ui::View&)> apply);
bool hasPendingInput(const QWidget& w);
bool takeSettled(QWidget& w);

// Tells the model which view the user put the keyboard focus in (main queue).
void reportFocus(QWidget& w, ui::View& view);
// Gives the widget the keyboard focus when the model's first responder became `view` since the
// last call (`was` remembers); the user's own focus changes are not undone.
bool followFirstResponder(QWidget& w, ui::View& view, bool& was);

ViewRenderer viewRenderer();
ViewRenderer boxRenderer();
ViewRenderer textFieldRenderer();
ViewRenderer textViewRenderer();
ViewRenderer buttonRenderer();
ViewRenderer popUpButtonRenderer();
ViewRenderer imageViewRenderer();
ViewRenderer tableViewRenderer();
ViewRenderer scrollViewRenderer();
ViewRenderer webViewRenderer();
ViewRenderer switchRenderer();
ViewRenderer colorWellRenderer();

}  // namespace desktop
