// Every text of the main screens is drawn, in pixels, at the display sizes people have and at
// device pixel ratios 1 and 2: a large text (a count-down, a title on a big screen) leaves ink in
// its frame as a small one does.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop/renderer.h"
#include "platform/desktop/style.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/text_fit.h"
#include "tools/quorvel-screenshots/shots.h"

namespace {

// The window's widgets drawn at `ratio` device pixels a point.
QImage drawnAt(QWidget& top, double ratio) {
  QImage image(top.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  top.render(&image);
  return image;
}

// Pixels of `rect` far from its most common colour (the ground the text stands on).
int inkIn(const QImage& image, QRect rect) {
  rect &= image.rect();
  std::map<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  if (counts.empty()) return 0;
  const QRgb ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                        return a.second < b.second;
                      })->first;
  auto far = [&](QRgb c) {
    return std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
               std::abs(qBlue(c) - qBlue(ground)) + std::abs(qAlpha(c) - qAlpha(ground)) >
           120;
  };
  int ink = 0;
  for (const auto& [colour, n] : counts)
    if (far(colour)) ink += n;
  return ink;
}

struct Size {
  int width, height;
};

class LabelPixelsTest : public testing::TestWithParam<Size> {};

TEST_P(LabelPixelsTest, EveryShownTextLeavesInkInItsFrameAtPixelRatiosOneAndTwo) {
  desktoptest::ensureQt();
  const Size size = GetParam();
  const desktop::Style& style = desktop::houseStyle();
  screenshots::Options options;
  options.screenSize = QSize(size.width, size.height);
  options.keepImages = false;
  int measured = 0, large = 0;
  options.inspect = [&](const std::string& name, ui::Window& window, desktop::Renderer& renderer) {
    SCOPED_TRACE(name);
    QWidget* top = renderer.widgetFor(window);
    ASSERT_NE(top, nullptr);
    const double height = window.frame().height();
    for (double ratio : {1.0, 2.0}) {
      SCOPED_TRACE("device pixel ratio " + std::to_string(ratio));
      const QImage image = drawnAt(*top, ratio);
      for (const desktoptest::Drawn& d : desktoptest::texts(window, renderer)) {
        SCOPED_TRACE(d.what);
        // A text under a gate or a panel in front is not to be seen.
        QWidget* front = top->childAt(d.widget->mapTo(top, d.widget->rect().center()));
        if (front != d.widget && !d.widget->isAncestorOf(front)) continue;
        QRectF frame(d.frame.minX(), height - d.frame.maxY(), d.frame.width(), d.frame.height());
        // A button's title stands inside its padding, clear of the rounded edge.
        if (d.pushButton && d.box.width() >= d.need.width() && d.box.height() >= d.need.height())
          frame.adjust(style.buttonPaddingH, style.buttonPaddingV + 2, -style.buttonPaddingH,
                       -style.buttonPaddingV - 2);
        const QRect pixels(QPointF(frame.topLeft() * ratio).toPoint(),
                           QPointF(frame.bottomRight() * ratio).toPoint());
        // Half a stroke of the text's height at least ("+" is a short text): an empty frame has none.
        const int needed = std::max(5, int(d.pixelSize * ratio / 2));
        EXPECT_GE(inkIn(image, pixels), needed)
            << d.pixelSize << " px text in " << pixels.width() << "x" << pixels.height() << " device pixels";
        ++measured;
        large += d.pixelSize * ratio > 64;
      }
    }
  };
  for (const auto& shot : screenshots::takeShots(options)) EXPECT_EQ(shot.problem, "") << shot.name;
  EXPECT_GT(measured, 40);
  // Texts above the size Qt's glyph cache takes were among them.
  EXPECT_GT(large, 10);
}

INSTANTIATE_TEST_SUITE_P(Displays, LabelPixelsTest,
                         testing::Values(Size{1366, 768}, Size{1920, 1080}, Size{2560, 1440},
                                         Size{3840, 2160}),
                         [](const auto& p) {
                           return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

}  // namespace
