#pragma once
// A view that shows one image (a reference, image.h) fitted to its frame by its scaling; the
// renderer finds the pixels.
#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"

namespace ui {

class ImageView : public Control {
 public:
  using Control::Control;
  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image);
  // Animated images play while this is on.
  bool animates() const { return animates_; }
  void setAnimates(bool a);
  std::optional<Color> contentTintColor;
  int imageScaling = 0;  // raw platform value
  // The image's own size is taken this many times before the scaling fits it to the view (a
  // screen sized for a large display draws its images larger, as its texts).
  double imageMagnification = 1;

 private:
  std::optional<Image> image_;
  bool animates_ = false;
};

}  // namespace ui
