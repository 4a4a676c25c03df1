// The main screens as the presenter draws them, at 1920x1080 and at 1366x768, measured with the
// real fonts: every shown text fits its frame, texts read at a distance on the large screen, and
// no video panel or mascot lies over a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/renderer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_role.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/text_fit.h"
#include "tools/quorvel-screenshots/shots.h"

namespace {

using desktoptest::Drawn;
using desktoptest::texts;

bool overlap(const ui::Rect& a, const ui::Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

std::vector<ui::Rect> panels(ui::Window& window) {
  std::vector<ui::Rect> out;
  std::function<void(ui::View&)> walk = [&](ui::View& v) {
    if (v.isHidden()) return;
    if (dynamic_cast<ui::WebView*>(&v) || dynamic_cast<ui::ImageView*>(&v)) out.push_back(v.frameInWindow());
    for (const auto& s : v.subviews()) walk(*s);
  };
  if (window.contentView()) walk(*window.contentView());
  return out;
}

TEST(ScreenFitTest, EveryTextFitsReadsAtADistanceAndNoPanelCoversIt) {
  desktoptest::ensureQt();
  // The screens laid out for the display: the routine's, the night's and the ways out.
  const std::vector<std::string> routine = {
      "welcome",      "morning-list",  "habit-timer",     "habit-finished",     "next-habit-quiz",
      "log-quantity", "break-start",   "shut-off",        "shut-off-emergency", "abort-count-down",
      "abort-reason", "password-gate", "quit-count-down", "quit-reason",        "focus-summary"};
  for (QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    screenshots::Options options;
    options.screenSize = size;
    int measured = 0;
    options.inspect = [&](const std::string& name, ui::Window& window, desktop::Renderer& renderer) {
      SCOPED_TRACE(name);
      const bool laidOut = std::find(routine.begin(), routine.end(), name) != routine.end();
      const std::vector<ui::Rect> covering = panels(window);
      for (const Drawn& d : texts(window, renderer)) {
        SCOPED_TRACE(d.what);
        ++measured;
        EXPECT_LE(d.need.width(), d.box.width()) << d.need.height() << " high in " << d.box.height();
        EXPECT_LE(d.need.height(), d.box.height()) << d.need.width() << " wide in " << d.box.width();
        if (!laidOut) continue;
        for (const ui::Rect& panel : covering) EXPECT_FALSE(overlap(panel, d.frame));
        if (size.height() == 1080) {
          EXPECT_GE(d.pixelSize, 20);
          if (d.role == ui::TextRole::title) {
            EXPECT_GE(d.pixelSize, 36);
          }
        }
      }
    };
    for (const auto& shot : screenshots::takeShots(options)) EXPECT_EQ(shot.problem, "") << shot.name;
    EXPECT_GT(measured, 20);
  }
}

}  // namespace
