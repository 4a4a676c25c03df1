#pragma once
// Screens between the model and Qt. Model screen coordinates grow rightwards and upwards from
// the bottom-left corner of the first screen; Qt's grow rightwards and downwards from its virtual
// desktop's origin.
//  - orderedScreens(): Qt's screens, the primary first, then the others in Qt's order.
//  - modelFrame(geometry, first): a Qt screen geometry as a model frame, given the first screen's.
//  - qtGeometry(frame, modelScreen, qtScreen): a model rectangle on a screen in Qt coordinates,
//    placed from that screen's top-left corner, so it lands on the same screen even where the
//    model's screens and Qt's differ in size. Pixels round to the nearest.
#include <QRect>
#include <vector>

#include "platform/ui/geometry.h"

class QScreen;

namespace desktop {

std::vector<QScreen*> orderedScreens();
ui::Rect modelFrame(const QRect& geometry, const QRect& first);
QRect qtGeometry(const ui::Rect& frame, const ui::Rect& modelScreen, const QRect& qtScreen);

}  // namespace desktop
