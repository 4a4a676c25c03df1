/*
 * Turns the values of one shared Style into what Qt draws with: fonts for single views, and a
 * palette, default font and style sheet for the whole application. A view's font comes from its
 * model font, or from its role when that font is the default; a role is granted only if its text
 * fits the frame. The application's look is a snapshot taken by applyTo, while houseStyle hands
 * out the live object, so a replaced style reaches the palette and sheet only when applyTo runs
 * again.
 */
#include "platform/desktop/style.h"

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/text_field.h"

namespace desktop {
namespace {

// Built on first use, then assigned in place, so a reference got from houseStyle stays valid after
// setHouseStyle and shows the new values.
Style& stored() {
  static Style style;
  return style;
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Whether a line of `size` fits the view's height; a role never makes text spill out of its frame.
bool fitsLine(const ui::View& view, double size, double padding) {
  // A line is taken as 1.2 times the font size: a 30-pixel title needs a frame 36 high, and a
  // 17-pixel main button with padding 8 needs 28.4.
  return view.frame().height() >= size * 1.2 + padding;
}

}  // namespace

const Style& houseStyle() { return stored(); }
void setHouseStyle(Style style) { stored() = std::move(style); }

QString cssColor(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QStringList Style::families(const std::string& modelFamily) const {
  QStringList names = fontFamilies;
  // An empty name and "System" both leave the house list as it is; another name goes in front, so
  // the house fonts still serve where that family is not installed.
  if (!modelFamily.empty() && modelFamily != "System") names.prepend(QString::fromStdString(modelFamily));
  return names;
}

QFont Style::font(const ui::Font& model) const {
  QFont f;
  f.setFamilies(families(model.family));
  // Zero, negative, infinite and NaN sizes fall back to the body size.
  double size = model.size > 0 && std::isfinite(model.size) ? model.size : bodySize;
  // Capping at 1000 before rounding keeps the conversion to int in range, and the floor of 1
  // catches sizes such as 0.4, which round to 0, a pixel size Qt refuses.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(size, 1000.0)))));
  f.setWeight(model.bold ? QFont::Bold : QFont::Normal);
  return f;
}

// The kind of view is settled first, then the wish for a role, then the height; a view failing at
// one of these steps reads as body text.
TextRole Style::roleOf(const ui::View& view) const {
  std::string id = lower(view.identifier());
  if (const auto* button = dynamic_cast<const ui::Button*>(&view)) {
    if (button->kind() != ui::ButtonKind::push || !button->isBordered) return TextRole::body;
    // Both sides are lowered, so the case of an identifier does not matter.
    bool named = std::any_of(mainButtonIdentifiers.begin(), mainButtonIdentifiers.end(),
                             [&](const std::string& m) { return lower(m) == id; });
    if ((named || button->keyEquivalent() == "\r") && fitsLine(view, mainButtonSize, 8))
      return TextRole::mainButton;
    return TextRole::body;
  }
  if (!dynamic_cast<const ui::TextField*>(&view)) return TextRole::body;
  // The model proposes the role and the frame's height decides; a timer is measured at the title
  // size because fontFor draws it at that size.
  switch (ui::textRoleOf(view)) {
    case TextRole::subtitle:
      return fitsLine(view, subtitleSize, 0) ? TextRole::subtitle : TextRole::body;
    case TextRole::title:
      return fitsLine(view, titleSize, 0) ? TextRole::title : TextRole::body;
    case TextRole::timer:
      return fitsLine(view, titleSize, 0) ? TextRole::timer : TextRole::body;
    default:
      return TextRole::body;
  }
}

QFont Style::fontFor(const ui::View& view, const ui::Font& modelFont) const {
  // Compared by value: a model font set on purpose to the default values counts as left alone and
  // takes the role's font.
  if (modelFont != ui::Font{}) return font(modelFont);
  QFont f;
  switch (roleOf(view)) {
    case TextRole::title:
    case TextRole::timer:
      f = font(ui::Font::system(titleSize));
      // Set after font(), which gives a model font that is not bold the normal weight.
      f.setWeight(titleWeight);
      return f;
    case TextRole::subtitle:
      return font(ui::Font::system(subtitleSize));
    case TextRole::mainButton:
      f = font(ui::Font::system(mainButtonSize));
      f.setWeight(mainButtonWeight);
      return f;
    case TextRole::body:
      break;
  }
  return font(ui::Font::system(bodySize));
}

// Rule order matters: between selectors of equal weight the later one wins, so moving a rule can
// change how a state looks.
QString Style::styleSheet() const {
  // No font properties here: they would override the fonts the renderers set per widget.
  QString s;
  auto rule = [&s](const QString& selector, const QString& body) {
    s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
  };
  const QString textC = cssColor(text), bg = cssColor(controlBackground), border = cssColor(controlBorder);
  rule(QStringLiteral("QToolTip"),
       QStringLiteral("color: %1; background-color: %2; border: none; padding: 6px 8px;")
           .arg(cssColor(tooltipText), cssColor(tooltipBackground)));
  // The three-string arg fills %1 to %3 in one pass; each later arg takes the lowest number left,
  // so the calls must follow the placeholders' order.
  rule(QStringLiteral("QPushButton"),
       QStringLiteral(
           "color: %1; background-color: %2; border: 1px solid %3; border-radius: %4px; padding: %5px %6px;")
           .arg(textC, bg, border)
           .arg(buttonRadius)
           .arg(buttonPaddingV)
           .arg(buttonPaddingH));
  rule(QStringLiteral("QPushButton:hover"),
       QStringLiteral("background-color: %1;").arg(cssColor(controlHover)));
  // Stays after the hover rule, since a button pressed with the mouse is hovered too.
  rule(QStringLiteral("QPushButton:pressed"),
       QStringLiteral("background-color: %1;").arg(cssColor(controlPressed)));
  rule(QStringLiteral("QPushButton:focus"), QStringLiteral("border-color: %1;").arg(cssColor(focusBorder)));
  rule(QStringLiteral("QPushButton:disabled"), QStringLiteral("color: %1;").arg(cssColor(disabledText)));
  // Coming after hover and pressed, this keeps a flat button transparent in those states as well.
  rule(QStringLiteral("QPushButton:flat"),
       QStringLiteral("background-color: transparent; border: none; padding: 0px;"));
  // Matches a dynamic property on the widget; Qt does not restyle by itself when such a property
  // changes after polishing. The attribute weighs as much as a state, so this later rule beats the
  // plain hover and pressed colours, and the main button needs its own below. With the default
  // paddings of 6 and 18 it gets 10 and 28.
  rule(QStringLiteral("QPushButton[quorvelRole=\"main\"]"),
       QStringLiteral(
           "color: %1; background-color: %2; border: none; border-radius: %3px; padding: %4px %5px;")
           .arg(cssColor(accentText), cssColor(accent))
           .arg(mainButtonRadius)
           .arg(buttonPaddingV + 4)
           .arg(buttonPaddingH + 10));
  rule(QStringLiteral("QPushButton[quorvelRole=\"main\"]:hover"),
       QStringLiteral("background-color: %1;").arg(cssColor(accentHover)));
  rule(QStringLiteral("QPushButton[quorvelRole=\"main\"]:pressed"),
       QStringLiteral("background-color: %1;").arg(cssColor(accentPressed)));
  // A copy, so the accent itself stays opaque; alpha 0x70 is 112 of 255, about 44 percent.
  QColor faded = accent;
  faded.setAlpha(0x70);
  rule(QStringLiteral("QPushButton[quorvelRole=\"main\"]:disabled"),
       QStringLiteral("background-color: %1; color: %2;").arg(cssColor(faded), cssColor(accentText)));
  rule(QStringLiteral("QCheckBox, QRadioButton"), QStringLiteral("color: %1; spacing: 8px;").arg(textC));
  rule(QStringLiteral("QCheckBox:disabled, QRadioButton:disabled"),
       QStringLiteral("color: %1;").arg(cssColor(disabledText)));
  rule(QStringLiteral("QComboBox"),
       QStringLiteral(
           "color: %1; background-color: %2; border: 1px solid %3; border-radius: %4px; padding: 2px 10px;")
           .arg(textC, bg, border)
           .arg(controlRadius));
  // The drop-down bare: the widget draws its arrow in its right padding, sized for its font.
  rule(QStringLiteral("QComboBox::drop-down"),
       QStringLiteral("width: 0px; border: none; background: transparent;"));
  rule(QStringLiteral("QComboBox::down-arrow"), QStringLiteral("border: none; image: none;"));
  rule(QStringLiteral("QComboBox:focus"), QStringLiteral("border-color: %1;").arg(cssColor(focusBorder)));
  rule(QStringLiteral("QComboBox:disabled"), QStringLiteral("color: %1;").arg(cssColor(disabledText)));
  // The popup list is a view of its own inside the combo box and needs its own colours.
  rule(
      QStringLiteral("QComboBox QAbstractItemView"),
      QStringLiteral("color: %1; background-color: %2; border: 1px solid %3; selection-background-color: %4; "
                     "selection-color: %5;")
          .arg(textC, bg, border, cssColor(accent), cssColor(accentText)));
  rule(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit"),
       QStringLiteral(
           "color: %1; background-color: %2; border: 1px solid %3; border-radius: %4px; padding: 3px "
           "6px; selection-background-color: %5; selection-color: %6;")
           .arg(textC, bg, border)
           .arg(controlRadius)
           .arg(cssColor(accent), cssColor(accentText)));
  rule(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus"),
       QStringLiteral("border-color: %1;").arg(cssColor(focusBorder)));
  rule(QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled"),
       QStringLiteral("color: %1;").arg(cssColor(disabledText)));
  rule(QStringLiteral("QLineEdit[frame=\"false\"]"), QStringLiteral("border: none; padding: 0px;"));
  rule(QStringLiteral("QScrollBar:vertical"),
       QStringLiteral("background: transparent; width: 10px; margin: 0px;"));
  rule(QStringLiteral("QScrollBar:horizontal"),
       QStringLiteral("background: transparent; height: 10px; margin: 0px;"));
  // A 10px bar less the 1px margin on both sides leaves an 8px handle, which the 4px radius rounds
  // off fully; the minimum length keeps it easy to grab in long content.
  rule(QStringLiteral("QScrollBar::handle"),
       QStringLiteral("background: %1; border-radius: 4px; min-height: 24px; min-width: 24px; margin: 1px;")
           .arg(cssColor(scrollHandle)));
  // Zero size removes the arrow buttons at the ends of the bar.
  rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
       QStringLiteral("width: 0px; height: 0px; border: none; background: none;"));
  rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));
  return s;
}

void Style::applyTo(QApplication& app) const {
  // One look on every desktop: the platform's own style would differ from machine to machine.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  // Read after the style is set; roles not changed below keep their current colours.
  QPalette p = app.palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(role, text);
    // Must follow the line above, which sets the role for all colour groups, the disabled one
    // included.
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  p.setColor(QPalette::Base, controlBackground);
  p.setColor(QPalette::Button, controlBackground);
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, accentText);
  p.setColor(QPalette::PlaceholderText, mutedText);
  p.setColor(QPalette::ToolTipBase, tooltipBackground);
  p.setColor(QPalette::ToolTipText, tooltipText);
  app.setPalette(p);
  QFont body = font(ui::Font::system(bodySize));
  app.setFont(body);
  // Tool tips have a font of their own in Qt, set apart from the application's.
  QToolTip::setFont(body);
  app.setStyleSheet(styleSheet());
}

}  // namespace desktop
