#pragma once
// Images by reference: a named bundle image, a system image, an image file or a file's icon.
// The model holds what a renderer needs to find the pixels, never the pixels.
#include <string>
#include <utility>

#include "platform/ui/geometry.h"

namespace ui {

struct Image {
  enum class Source { bundle, system, file, fileIcon };
  Source source = Source::bundle;
  std::string name;       // bundle or system image name; file path for file / fileIcon
  bool animated = false;  // an animated image (a GIF)
  bool isTemplate = false;
  Size size;  // 0 x 0: the image's own size

  static Image named(std::string name, bool animated = false) {
    return Image{Source::bundle, std::move(name), animated, false, {}};
  }
  static Image system(std::string name) { return Image{Source::system, std::move(name), false, true, {}}; }
  // Animated when the path ends in ".gif" (any case).
  static Image file(std::string path);
  static Image fileIcon(std::string path) {
    return Image{Source::fileIcon, std::move(path), false, false, {}};
  }

  // "bundle:clock22", "system:NSTouchBarPlayTemplate", "file:/a/b.gif", "icon:/Applications/X.app".
  std::string description() const;

  bool operator==(const Image&) const = default;
};

}  // namespace ui
