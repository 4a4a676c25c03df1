#pragma once
// The list of shown views the program writes where QUORVEL_VIEW_FRAMES names a file
// (platform/desktop/view_frames.h), read back: where to look and where to click.
#include <QRect>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/linux/linux_test_env.h"

namespace acceptance {

// Each view's path of identifiers from its window's content view ("ViewController/.../lblTitle")
// and its place in device pixels, back to front.
using ViewFrames = std::vector<std::pair<std::string, QRect>>;

inline ViewFrames readViewFrames(const std::string& file) {
  ViewFrames out;
  std::istringstream in(linuxhost::testing::readFile(file));
  std::string path;
  int x, y, w, h;
  while (in >> path >> x >> y >> w >> h) out.emplace_back(path, QRect(x, y, w, h));
  return out;
}

// A shown view and its window's content view.
struct ShownView {
  QRect frame;
  QRect content;
};

// The front-most view whose path, its unnamed views left out, ends with `path`
// ("timerViewcontroller/lblTimer": the timer screen's own label, not one of a row inside it).
inline std::optional<ShownView> shownView(const ViewFrames& frames, const std::string& path) {
  std::optional<ShownView> found;
  QRect content;
  for (const auto& [p, r] : frames) {
    if (p.find('/') == std::string::npos) content = r;
    std::string named = "/" + p;
    for (size_t at; (at = named.find("/-/")) != std::string::npos;) named.erase(at, 2);
    if (named.size() >= path.size() + 1 &&
        named.compare(named.size() - path.size(), path.size(), path) == 0 &&
        named[named.size() - path.size() - 1] == '/')
      found = ShownView{r, content};
  }
  return found;
}

}  // namespace acceptance
