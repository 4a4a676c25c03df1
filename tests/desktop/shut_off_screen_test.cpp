// The program's own night shut-off screen on the simulated machine, drawn by the desktop renderer:
// in the wind-down view and in the emergency view every shown text draws inside its frame (a
// band just outside each frame is background), and what is hidden draws nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/leaving/shutOffTimeVc.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/desktop/renderer.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace {

class ShutOffDrawnTest : public support::DayOfUseTest {
 protected:
  // The shut-off screen on one 800x800 screen (the size of Qt's off-screen one).
  void SetUp() override {
    desktoptest::ensureQt();
    launchToTheShutOffScreen(ui::Rect(0, 0, 800, 800));
  }
  void TearDown() override {
    renderer.reset();
    h.reset();
  }
  ui::Window& blocking() { return *app::mainWindowControllerObj()->window(); }
  app::shutOffTimeVc& screen() { return *app::shutOffTimeVcObj(); }
  QImage draw() { return renderer->render(blocking())->grab().toImage(); }
  QRect pixels(const ui::View& view) { return desktoptest::pixelsOf(blocking(), view); }
  // Each view draws something inside its frame and nothing in the bands just above and below it.
  void drawnInsideTheirFrames(const std::vector<const ui::View*>& views) {
    const QImage image = draw();
    ASSERT_EQ(image.size(), QSize(800, 800));
    const QPoint background(2, 2);
    const QRect window(QPoint(0, 0), image.size());
    for (const ui::View* view : views) {
      SCOPED_TRACE(view->identifier());
      ASSERT_FALSE(view->isHiddenOrHasHiddenAncestor());
      const QRect frame = pixels(*view);
      ASSERT_TRUE(window.contains(frame));
      EXPECT_GT(desktoptest::pixelsUnlike(image, frame, background), 50);
      EXPECT_EQ(desktoptest::pixelsUnlike(image, QRect(frame.left(), frame.top() - 6, frame.width(), 4),
                                          background),
                0);
      EXPECT_EQ(desktoptest::pixelsUnlike(image, QRect(frame.left(), frame.bottom() + 3, frame.width(), 4),
                                          background),
                0);
    }
  }
  bool widgetShown(const ui::View& view) {
    QWidget* widget = renderer->widgetFor(view);
    return widget && widget->isVisible();
  }

  std::unique_ptr<desktop::Renderer> renderer = std::make_unique<desktop::Renderer>();
};

TEST_F(ShutOffDrawnTest, TheWindDownAndTheEmergencyViewDrawTheirTextsInsideTheirFrames) {
  drawnInsideTheirFrames(
      {screen().lblTitle.get(), screen().lblSubTitle.get(), screen().btnGetAccessNow.get()});
  for (const ui::View* hidden :
       {static_cast<ui::View*>(screen().lbltimer.get()), static_cast<ui::View*>(screen().lbl2.get()),
        static_cast<ui::View*>(screen().scrollView.get()), static_cast<ui::View*>(screen().btnUnlock.get())})
    EXPECT_FALSE(widgetShown(*hidden)) << hidden->identifier();

  ASSERT_TRUE(h->click("btnGetAccessNow"));
  ASSERT_TRUE(h->type("textView", "The server at work is down and I am on call tonight."));
  h->advance(3);
  drawnInsideTheirFrames({screen().lblTitle.get(), screen().lblSubTitle.get(), screen().lbltimer.get(),
                          screen().lbl2.get(), screen().scrollView.get(), screen().btnUnlock.get()});
  EXPECT_FALSE(widgetShown(*screen().btnGetAccessNow));
}

}  // namespace
