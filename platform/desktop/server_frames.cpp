#include "platform/desktop/server_frames.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/desktop/x_connection.h"

namespace desktop {
namespace {

// The image format whose bytes are the server's pixels at `depth`, if this writes them: 32 bits a
// pixel, least significant byte first.
QImage::Format formatAt(xcb_connection_t* c, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32))
    return QImage::Format_Invalid;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == depth && it.data->bits_per_pixel == 32)
      return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return QImage::Format_Invalid;
}

// Hears, among Qt's events, the server's errors on the frames' windows and pixmaps: another
// client may destroy them (any client can), and what showed there would stand still.
class FrameErrors : public QAbstractNativeEventFilter {
 public:
  static FrameErrors& get() {
    static FrameErrors* errors = new FrameErrors;  // never destroyed: Qt may outlive statics' order
    if (errors->on_ != qApp) {
      errors->on_ = qApp;
      if (qApp) qApp->installNativeEventFilter(errors);
    }
    return *errors;
  }
  void watch(uint32_t resource, ServerFrames* frames) { owners_.insert(resource, frames); }
  void forget(uint32_t resource) { owners_.remove(resource); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (event->response_type != 0) return false;
    const auto* error = static_cast<const xcb_generic_error_t*>(message);
    auto owner = owners_.constFind(error->resource_id);
    if (owner == owners_.cend()) return false;
    (*owner)->lost();
    return true;  // known, and mended at the next frame
  }

 private:
  QPointer<QCoreApplication> on_;
  QHash<uint32_t, ServerFrames*> owners_;
};

}  // namespace

bool ServerFrames::open(const QWidget& top, const QRect& where) {
  xcb_connection_t* c = qtXConnection();
  const auto parent = static_cast<xcb_window_t>(top.internalWinId());
  if (!c || !parent || where.isEmpty()) return false;
  // The depth of the top-level window's visual: one round trip a showing, none a frame.
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr);
  if (!geometry) return false;
  depth_ = geometry->depth;
  free(geometry);
  format_ = formatAt(c, depth_);
  if (format_ == QImage::Format_Invalid) return false;
  parent_ = parent;
  where_ = where;
  window_ = xcb_generate_id(c);
  FrameErrors::get().watch(window_, this);
  // No events asked for: the pointer's go to the top-level window, as if this were not there.
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, parent_, static_cast<int16_t>(where.x()),
                    static_cast<int16_t>(where.y()), static_cast<uint16_t>(where.width()),
                    static_cast<uint16_t>(where.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL, values);
  return true;
}

bool ServerFrames::show(const QWidget& top, const QRect& where, int key,
                        const std::function<QImage()>& composite) {
  if (lost_ || (showing() && (where != where_ || top.internalWinId() != parent_))) drop();
  if (!showing() && !open(top, where)) return false;
  xcb_connection_t* c = qtXConnection();
  if (!c) return false;
  auto pixmap = pixmaps_.constFind(key);
  if (pixmap == pixmaps_.cend()) {
    const QImage image = composite().convertToFormat(format_);
    if (image.size() != where_.size()) {
      drop();
      return false;
    }
    const xcb_pixmap_t made = xcb_generate_id(c);
    xcb_create_pixmap(c, depth_, made, parent_, static_cast<uint16_t>(image.width()),
                      static_cast<uint16_t>(image.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, made, 0, nullptr);
    // In bands that each fit in one request.
    const auto line = static_cast<uint32_t>(image.bytesPerLine());
    const uint32_t room = xcb_get_maximum_request_length(c) * 4 - 64;
    const int rows = std::max(1, static_cast<int>(room / line));
    for (int y = 0; y < image.height(); y += rows) {
      const int band = std::min(rows, image.height() - y);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, made, gc, static_cast<uint16_t>(image.width()),
                    static_cast<uint16_t>(band), 0, static_cast<int16_t>(y), 0, depth_,
                    line * static_cast<uint32_t>(band), image.constScanLine(y));
    }
    xcb_free_gc(c, gc);
    FrameErrors::get().watch(made, this);
    pixmap = pixmaps_.insert(key, made);
  }
  if (!mapped_ || shown_ != key) {
    const uint32_t background = *pixmap;
    xcb_change_window_attributes(c, window_, XCB_CW_BACK_PIXMAP, &background);
    if (mapped_)
      xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
    else
      xcb_map_window(c, window_);  // painted with its background as it maps
    mapped_ = true;
    shown_ = key;
    xcb_flush(c);
  }
  return true;
}

void ServerFrames::drop() {
  xcb_connection_t* c = qtXConnection();
  FrameErrors& errors = FrameErrors::get();
  std::vector<xcb_void_cookie_t> asked;
  // What is left once another client destroyed some of it: each asked for with its answer
  // waited for here, so that no error of it reaches Qt's events (a rare round trip).
  if (c && window_)
    asked.push_back(lost_ ? xcb_destroy_window_checked(c, window_) : xcb_destroy_window(c, window_));
  if (c)
    for (uint32_t pixmap : std::as_const(pixmaps_))
      asked.push_back(lost_ ? xcb_free_pixmap_checked(c, pixmap) : xcb_free_pixmap(c, pixmap));
  if (c && lost_)
    for (xcb_void_cookie_t cookie : asked) free(xcb_request_check(c, cookie));
  else if (c && !asked.empty())
    xcb_flush(c);
  errors.forget(window_);
  for (uint32_t pixmap : std::as_const(pixmaps_)) errors.forget(pixmap);
  pixmaps_.clear();
  window_ = 0;
  parent_ = 0;
  mapped_ = false;
  lost_ = false;
}

}  // namespace desktop
