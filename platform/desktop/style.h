#pragma once
// The house look of the desktop presenter, in one place: fonts, sizes, colours, spacing.
//
// Promises:
//  - What the model sets explicitly wins: a font other than the default (System 13, not bold), a
//    text colour, a fill. The style only fills in what the model leaves at its defaults.
//  - Model sizes are points of the model's frames, so fonts get pixel sizes (a 13-point model
//    font is 13 pixels high, matching the frames laid out for it).
//  - Screens read calmly at a distance: a view named as a title (identifier ending in "Title",
//    not "SubTitle") or as a timer (ending in "Timer", or a text field whose textRole says so)
//    gets the big title font, a subtitle the
//    subtitle font, and the main button
//    (a default button, or one named in mainButtonIdentifiers) the accent look — each only when
//    the model font is the default and the view's frame is tall enough for a line of it.
//  - styleSheet() styles the Qt widgets the renderers make (push buttons, flat buttons, check
//    boxes, radio buttons, combo boxes, line and text editors, scroll bars, tool tips) without
//    setting fonts, so a renderer's per-widget font is not overridden. applyTo() sets it and the
//    application font once; renderers read houseStyle() for the values.
//  Main thread only.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/text_role.h"
#include "platform/ui/view.h"

namespace desktop {

// How a view's text is meant to read, as far as the style can tell.
using TextRole = ui::TextRole;

struct Style {
  // A calm sans, first found wins; "System" in the model means these.
  QStringList fontFamilies{QStringLiteral("Inter"), QStringLiteral("Noto Sans"), QStringLiteral("Cantarell"),
                           QStringLiteral("DejaVu Sans")};
  double bodySize = 13;
  double titleSize = 30;
  double subtitleSize = 17;
  double mainButtonSize = 17;
  QFont::Weight titleWeight = QFont::DemiBold;
  QFont::Weight mainButtonWeight = QFont::DemiBold;

  QColor text{0x1f, 0x23, 0x28};
  QColor mutedText{0x5f, 0x66, 0x70};
  QColor disabledText{0x9a, 0xa0, 0xa8};
  QColor accent{0x3b, 0x6f, 0xd8};
  QColor accentHover{0x33, 0x62, 0xc2};
  QColor accentPressed{0x2b, 0x53, 0xa5};
  QColor accentText{0xff, 0xff, 0xff};
  QColor controlBackground{0xff, 0xff, 0xff};
  QColor controlHover{0xf3, 0xf5, 0xf8};
  QColor controlPressed{0xe6, 0xe9, 0xee};
  QColor controlBorder{0xc9, 0xce, 0xd6};
  QColor menuBackground{0xfb, 0xfc, 0xfd};
  QColor focusBorder{0x3b, 0x6f, 0xd8};
  QColor selection{0x3b, 0x6f, 0xd8, 0x38};
  QColor scrollHandle{0x00, 0x00, 0x00, 0x40};
  QColor tooltipBackground{0x2b, 0x2f, 0x36};
  QColor tooltipText{0xf2, 0xf4, 0xf7};
  // The web view's stand-in: no engine here, a quiet panel with the address.
  QColor webPanel{0x1e, 0x22, 0x28};
  QColor webText{0xb8, 0xc0, 0xcc};

  int spacing = 12;
  int buttonPaddingH = 18;
  int buttonPaddingV = 6;
  int buttonRadius = 8;
  int mainButtonRadius = 12;
  int controlRadius = 6;
  int panelRadius = 10;

  std::vector<std::string> mainButtonIdentifiers{"btnMain", "btnStartFirstHabit", "btnStartNextHabit"};

  // The families a model font family names, first found wins: its own, then the house ones.
  QStringList families(const std::string& modelFamily) const;
  // The model's font in house terms (family fallbacks, pixel size, weight).
  QFont font(const ui::Font& font) const;
  // The role of a view's text by its identifier, kind and frame (body when unsure).
  TextRole roleOf(const ui::View& view) const;
  // The font a control's text is drawn in: its own font, or the role's when it left the default.
  QFont fontFor(const ui::View& view, const ui::Font& modelFont) const;

  QString styleSheet() const;
  void applyTo(QApplication& app) const;
};

// The style the renderers use; setHouseStyle replaces it (before the first render).
const Style& houseStyle();
void setHouseStyle(Style style);

// "rgba(r,g,b,a)" with channels 0...255, as style sheets take colours.
QString cssColor(const QColor& c);

}  // namespace desktop
