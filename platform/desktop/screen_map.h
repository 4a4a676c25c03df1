#pragma once
// Coordinates and screens between the model and Qt. Model coordinates grow rightwards and upwards
// (screens from the bottom-left corner of the first screen, views from their superview's); Qt's
// grow rightwards and downwards (screens from its virtual desktop's origin, widgets from their
// parent's top-left corner). Pixels round to the nearest.
//  - orderedScreens(): Qt's screens, the primary first, then the others in Qt's order.
//  - modelScreens(): the installed host's model screens; none when no host is installed or it is
//    no ui::Backend.
//  - qtRect(frame, parentHeight) / modelPoint(point, parentHeight): a view's frame in its parent
//    widget, a widget's point in the model, for a parent (view or window) of that model height.
//  - qtGeometry(frame, modelScreen, qtScreen): a model rectangle on a screen in Qt coordinates,
//    placed from that screen's top-left corner, so it lands on the same screen even where the
//    model's screens and Qt's differ in size. modelGeometry is the way back.
//  - modelFrame(geometry, first): a Qt screen geometry as a model frame, given the first screen's.
//  - onArea(geometry, area, frame): a window's geometry moved so that with its frame around it
//    it lies wholly in `area` (a screen's available geometry); one larger than `area` has its
//    frame's top-left corner at the area's, its title bar in reach. As it is for an empty area.
#include <QMargins>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/geometry.h"

class QScreen;

namespace desktop {

std::vector<QScreen*> orderedScreens();
std::vector<ui::Screen> modelScreens();

QRect qtRect(const ui::Rect& frame, double parentHeight);
ui::Point modelPoint(QPointF point, double parentHeight);

QRect qtGeometry(const ui::Rect& frame, const ui::Rect& modelScreen, const QRect& qtScreen);
ui::Rect modelGeometry(const QRectF& geometry, const QRect& qtScreen, const ui::Rect& modelScreen);
ui::Rect modelFrame(const QRect& geometry, const QRect& first);
QRect onArea(const QRect& geometry, const QRect& area, const QMargins& frame);

}  // namespace desktop
