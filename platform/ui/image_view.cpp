/*
 * Setters that assert the main thread and store their value; only setImage also announces a
 * content change.
 */
#include "platform/ui/image_view.h"

#include "platform/os/runloop.h"

namespace ui {

void ImageView::setImage(std::optional<Image> image) {
  os::assertMainThread("ImageView::setImage");
  image_ = std::move(image);
  announceContentChange();
}

void ImageView::setAnimates(bool a) {
  os::assertMainThread("ImageView::setAnimates");
  animates_ = a;
}

}  // namespace ui
