#pragma once
// What a window draws beneath one of its widgets, kept so that the widget can paint opaquely over
// it: a change of the widget's own then repaints that widget alone, not each container under it.
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

class QEvent;
class QPainter;
class QRegion;
class QWidget;

namespace desktop {

class Backdrop {
 public:
  // At a paint of the whole of `w` into its window's buffer, before `w` draws there (`p` paints
  // on `w`): the buffer then holds just what lies beneath. Kept only where every widget beneath
  // draws its style sheet alone, none lies over `w` and no effect draws `w` again; `w` then paints
  // opaquely, and must draw image() first. False when nothing was kept.
  bool keep(QWidget& w, QPainter& p, const QRegion& region);
  bool kept() const { return !image_.isNull(); }
  // At the device pixel ratio of the window's buffer.
  const QImage& image() const { return image_; }
  // Where it was taken, in the device pixels of the window's buffer.
  const QRect& inWindow() const { return inWindow_; }
  // Dropped: `w` is drawn over what its window paints again, from its next paint on.
  void forget(QWidget& w);
  // After a refresh of the model: whether what was kept no longer lies beneath `w` (what lies
  // beneath moved, was restyled, shown or hidden).
  bool isStaleFor(const QWidget& w) const;
  // An event of `w`'s after which what lies beneath may differ (a move, a hide, a style).
  static bool disturbedBy(const QEvent& event);

  struct Under {
    const QWidget* widget;
    QRect inWindow;
    QString style;
    bool operator==(const Under&) const = default;
  };

 private:
  QImage image_;
  QRect inWindow_;
  std::vector<Under> takenOver_;
};

}  // namespace desktop
