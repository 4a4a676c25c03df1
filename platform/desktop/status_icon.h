#pragma once
// The status item's button as a tray icon: a tray shows no title beside the image, so the
// button's own style is drawn into the icon, where a person sees it at a glance.
//
// Promises:
//  - The look is the button's image file and its layer's fill and frame; equal looks draw equal
//    icons, so the tray makes a new icon only when the look changed.
//  - A fill that is not clear (a focus type's colour) is a rounded tile of that colour, edged a
//    shade darker so it keeps its shape on a panel of its colour, with the image shrunk on it to
//    leave a band of the colour all round.
//  - The call's fill, the system blue (a named colour: a focus type's colour is a colour text,
//    never named), is a ring of that colour round a microphone of it, the panel showing between,
//    in place of the image and the tile: a call reads as a call by its shape, whatever colour a
//    focus type has.
//  - A frame (a layer border of some width and a colour that is not clear, the off style's red)
//    is a rounded square round the image in that colour, at least 2 px wide at 22 px, cased dark
//    outside and light inside so it reads on dark and light panels; the image shrinks inside it.
//  - Without an image file (or one that does not load) the image is a plain square, so the item
//    stays reachable. Pixmaps are made at 22 and 44 px (the image's "@2x" file where it has one).
//  Qt's GUI thread only.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include "platform/ui/button.h"

namespace desktop {

struct StatusLook {
  QString imageFile;  // "" for none
  QColor fill;        // transparent: none
  QColor frame;       // transparent: none
  double frameWidth = 0;
  bool call = false;  // the call's look: a ring round a microphone
  bool operator==(const StatusLook&) const = default;
};

StatusLook statusLookOf(const ui::Button& button, const QString& imageFile);
// The icon drawn at `size` pixels square.
QImage drawStatusIcon(const StatusLook& look, int size);
QIcon statusIcon(const StatusLook& look);

}  // namespace desktop
