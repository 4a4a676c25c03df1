#pragma once
// Images by reference: a named bundle image, a system image, an image file, a file's icon or an
// icon of the desktop's icon theme (by its name, or an absolute path as desktop entries allow).
// The model holds what a renderer needs to find the pixels, never the pixels.
#include <string>
#include <utility>

#include "platform/ui/geometry.h"

namespace ui {

struct Image {
  enum class Source { bundle, system, file, fileIcon, themeIcon };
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
  static Image themeIcon(std::string name) {
    return Image{Source::themeIcon, std::move(name), false, false, {}};
  }

  // "bundle:clock22", "system:NSTouchBarPlayTemplate", "file:/a/b.gif", "icon:/Applications/X.app",
  // "theme:firefox-esr".
  std::string description() const;

  bool operator==(const Image&) const = default;
};

}  // namespace ui
