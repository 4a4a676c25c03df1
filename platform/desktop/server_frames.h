#pragma once
// A moving image's frames kept by the X server, so that a frame change costs neither Qt's repaint
// nor its backing store's round trip.
#include <QHash>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>

class QWidget;

namespace desktop {

// A child window of a top-level window's X window, over the pixels an image shows there. Each
// frame is uploaded once as a pixmap of the server's; showing a frame makes it the window's
// background, so the server also repaints it on exposure. Qt knows nothing of the window: its own
// drawing of the top-level window is clipped by it, and the pointer's events pass to the parent.
// Owned by the image's widget; what it made on the server goes with drop() or its end.
class ServerFrames {
 public:
  ServerFrames() = default;
  ~ServerFrames() { drop(); }
  ServerFrames(const ServerFrames&) = delete;
  ServerFrames& operator=(const ServerFrames&) = delete;

  // Shows frame `key` at `where` (in the device pixels of `top`'s X window), uploading
  // `composite()` the first time that key shows. False, with nothing shown, off Qt's X11 platform
  // or where the server's pixels are not 32 bits of least significant byte first.
  bool show(const QWidget& top, const QRect& where, int key, const std::function<QImage()>& composite);
  // False once the server said the window or a pixmap is gone (another client destroyed it): the
  // next show() makes them again.
  bool showing() const { return window_ != 0 && !lost_; }
  // The window destroyed and every pixmap freed.
  void drop();
  // The server's error on one of these frames' resources.
  void lost() { lost_ = true; }

 private:
  bool open(const QWidget& top, const QRect& where);

  uint32_t parent_ = 0;
  uint32_t window_ = 0;
  QRect where_;
  QImage::Format format_ = QImage::Format_Invalid;
  uint8_t depth_ = 0;
  bool mapped_ = false;
  bool lost_ = false;
  int shown_ = 0;
  QHash<int, uint32_t> pixmaps_;
};

}  // namespace desktop
