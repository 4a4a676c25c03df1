// The program's own morning list on the simulated machine, drawn by the desktop renderer: the
// title's pixels lie inside the title label's frame, a hidden view draws nothing, and a click on
// the rendered start button starts the first habit.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/routine/firstViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/desktop/renderer.h"
#include "platform/os/value.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace {

using nlohmann::json;
using support::habitJson;

class RoutineScreenTest : public support::DayOfUseTest {
 protected:
  // 07:30 on a later day of use, on one 800x800 screen (the size of Qt's off-screen one): the morning list
  // counts down.
  void SetUp() override {
    desktoptest::ensureQt();
    support::HarnessOptions o;
    o.start = "2024-01-02 07:30:00";
    o.screens = {ui::Rect(0, 0, 800, 800)};
    launchUsedBefore(o, support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 120)}),
                                             json::array(), json::array({habitJson("Walk", 30)})));
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  }
  void TearDown() override {
    renderer.reset();
    h.reset();
  }
  ui::Window& blocking() { return *app::mainWindowControllerObj()->window(); }
  app::firstViewController& list() { return *app::firstViewControllerObj(); }
  QImage draw() {
    QWidget* top = renderer->render(blocking());
    return top->grab().toImage();
  }
  // The view's frame in the drawn window's pixels (the model's origin is bottom-left).
  QRect pixels(const ui::View& view) {
    ui::Rect f = view.frameInWindow();
    double height = blocking().frame().height();
    return QRect(int(f.minX()), int(height - f.maxY()), int(f.width()), int(f.height()));
  }

  std::unique_ptr<desktop::Renderer> renderer = std::make_unique<desktop::Renderer>();
};

TEST_F(RoutineScreenTest, TheTitleDrawsInsideItsFrameNothingWhenHiddenAndTheStartButtonWorks) {
  QImage image = draw();
  ASSERT_EQ(image.size(), QSize(800, 800));
  const QPoint background(2, 2);

  QRect title = pixels(*list().lblTitle);
  ASSERT_TRUE(QRect(QPoint(0, 0), image.size()).contains(title));
  EXPECT_GT(desktoptest::pixelsUnlike(image, title, background), 50);
  // A band just above the title is background: the text stays in its frame.
  QRect above(title.left(), title.top() - 6, title.width(), 4);
  EXPECT_EQ(desktoptest::pixelsUnlike(image, above, background), 0);

  // Hidden, its widget goes (the column closes the gap, so its old place shows other views).
  onMain([&] { list().lblTitle->setHidden(true); });
  draw();
  QWidget* hidden = renderer->widgetFor(*list().lblTitle);
  EXPECT_TRUE(!hidden || !hidden->isVisible());
  onMain([&] { list().lblTitle->setHidden(false); });

  // Once the count-down is over the start button is drawn, and a click on it starts the habit.
  h->advance(30);
  ASSERT_FALSE(list().btnStartFirstHabit->isHiddenOrHasHiddenAncestor());
  EXPECT_GT(desktoptest::pixelsUnlike(draw(), pixels(*list().btnStartFirstHabit), background), 50);
  auto* button = qobject_cast<QAbstractButton*>(renderer->widgetFor(*list().btnStartFirstHabit));
  ASSERT_NE(button, nullptr);
  onMain([&] { button->click(); });
  EXPECT_EQ(app::currentAction, app::ACTION::_RUNNING_);
}

}  // namespace
