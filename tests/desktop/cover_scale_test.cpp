// A covering screen reads alike on a large display and a small one: its mascot, its Abort button
// and a pop-up's arrow take the same share of the display at 3840x2160 as at 1920x1080, as its
// texts do, drawn in pixels by the presenter; a pop-up's edge is its light border all round.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/renderer.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tools/quorvel-screenshots/shots.h"

namespace {

// What one covering screen shows, as shares of its display's height.
struct Shares {
  std::optional<double> mascot;  // the drawn image's height (its pixels off the ground)
  std::optional<double> abort;   // the Abort button's height
  std::optional<double> arrow;   // the pop-up's arrow's height
  int darkEdge = 0;              // dark pixels on the pop-up's right and bottom edges
};

bool dark(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 3 * 0x90; }

// The height of what differs from the ground (the screen's background) in `rect` of `image`.
int drawnHeight(const QImage& image, QRect rect, QRgb ground) {
  rect &= image.rect();
  int top = -1, bottom = -1;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
              std::abs(qBlue(c) - qBlue(ground)) <=
          60)
        continue;
      if (top < 0) top = y;
      bottom = y;
      break;
    }
  return top < 0 ? 0 : bottom - top + 1;
}

std::map<std::string, Shares> sharesAt(QSize screen, const std::vector<std::string>& shots) {
  std::map<std::string, Shares> out;
  screenshots::Options options;
  options.screenSize = screen;
  options.only = shots;
  options.keepImages = false;
  options.inspect = [&](const std::string& name, ui::Window& window, desktop::Renderer& renderer) {
    QWidget* top = renderer.widgetFor(window);
    ASSERT_NE(top, nullptr);
    QImage image(top->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    top->render(&image);
    const QRgb ground = image.pixel(2, 2);
    const double height = window.frame().height();
    auto place = [&](const ui::View& v) {
      const ui::Rect f = v.frameInWindow();
      return QRect(int(f.minX()), int(height - f.maxY()), int(f.width()), int(f.height()));
    };
    Shares& shares = out[name];
    ui::View* root = window.contentView().get();
    ASSERT_NE(root, nullptr);
    ui::View* mascot = root->findView("imgViewGif");
    if (mascot && !mascot->isHiddenOrHasHiddenAncestor())
      shares.mascot = drawnHeight(image, place(*mascot), ground) / height;
    ui::View* abort = root->findView("btnAbort");
    if (abort && !abort->isHiddenOrHasHiddenAncestor()) shares.abort = place(*abort).height() / height;
    ui::View* popUp = root->findView("popUpBtnReasons");
    if (popUp && !popUp->isHiddenOrHasHiddenAncestor()) {
      const QRect r = place(*popUp);
      // The arrow stands in the right end, inside the border.
      const QRect end(r.right() - r.width() / 6, r.top() + 3, r.width() / 6 - 3, r.height() - 6);
      int first = -1, last = -1;
      for (int y = end.top(); y <= end.bottom(); ++y)
        for (int x = end.left(); x <= end.right(); ++x)
          if (dark(image.pixel(x, y))) {
            if (first < 0) first = y;
            last = y;
            break;
          }
      shares.arrow = first < 0 ? 0 : (last - first + 1) / height;
      for (int i = 0; i < 3; ++i) {
        for (int y = r.top(); y <= r.bottom(); ++y) shares.darkEdge += dark(image.pixel(r.right() - i, y));
        for (int x = r.left(); x <= r.right(); ++x) shares.darkEdge += dark(image.pixel(x, r.bottom() - i));
      }
    }
  };
  for (const auto& shot : screenshots::takeShots(options)) EXPECT_EQ(shot.problem, "") << shot.name;
  return out;
}

TEST(CoverScaleTest, MascotAbortButtonAndPopUpArrowTakeTheSameShareOfEveryDisplay) {
  desktoptest::ensureQt();
  const std::vector<std::string> shots = {"habit-timer", "abort-count-down", "abort-reason"};
  std::map<std::string, Shares> small = sharesAt(QSize(1920, 1080), shots);
  std::map<std::string, Shares> large = sharesAt(QSize(3840, 2160), shots);
  ASSERT_TRUE(small["habit-timer"].abort) << "the habit's screen shows its Abort button";
  for (const std::string& shot : shots) {
    SCOPED_TRACE(shot);
    ASSERT_TRUE(small[shot].mascot && large[shot].mascot);
    ASSERT_GT(*small[shot].mascot, 0) << "the mascot is drawn";
    EXPECT_NEAR(*large[shot].mascot / *small[shot].mascot, 1.0, 0.1)
        << "the mascot's share: " << *small[shot].mascot << " at 1080 lines, " << *large[shot].mascot
        << " at 2160";
    ASSERT_EQ(small[shot].abort.has_value(), large[shot].abort.has_value());
    if (small[shot].abort) {
      EXPECT_NEAR(*large[shot].abort / *small[shot].abort, 1.0, 0.1)
          << "the Abort button's share: " << *small[shot].abort << " at 1080 lines, " << *large[shot].abort
          << " at 2160";
    }
  }
  for (Shares* shares : {&small["abort-reason"], &large["abort-reason"]}) {
    ASSERT_TRUE(shares->arrow) << "the reasons' pop-up shows";
    EXPECT_EQ(shares->darkEdge, 0) << "a dark frame on the pop-up's edge"
                                   << (shares == &small["abort-reason"] ? " at 1080" : " at 2160");
  }
  ASSERT_GT(*small["abort-reason"].arrow, 0) << "the pop-up's arrow is drawn";
  EXPECT_NEAR(*large["abort-reason"].arrow / *small["abort-reason"].arrow, 1.0, 0.2)
      << "the arrow's share: " << *small["abort-reason"].arrow << " at 1080 lines, "
      << *large["abort-reason"].arrow << " at 2160";
}

}  // namespace
