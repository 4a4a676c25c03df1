// The program's own morning list on the simulated machine, drawn by the desktop renderer: the
// title's pixels lie inside the title label's frame, a hidden view draws nothing, a click on
// the rendered start button starts the first habit, and a list of eight habits shows its first
// row and scrolls to its last.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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
    launchToTheMorningList(ui::Rect(0, 0, 800, 800), habits());
  }
  void TearDown() override {
    renderer.reset();
    h.reset();
  }
  virtual json habits() { return json::array({habitJson("Water", 60), habitJson("Stretch", 120)}); }
  ui::Window& blocking() { return *app::mainWindowControllerObj()->window(); }
  app::firstViewController& list() { return *app::firstViewControllerObj(); }
  QImage draw() {
    QWidget* top = renderer->render(blocking());
    return top->grab().toImage();
  }
  QRect pixels(const ui::View& view) { return desktoptest::pixelsOf(blocking(), view); }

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

class HabitListScrollTest : public RoutineScreenTest {
 protected:
  json habits() override {
    json list = json::array();
    for (int i = 1; i <= 8; ++i) list.push_back(habitJson(("Habit number " + std::to_string(i)).c_str(), 60));
    return list;
  }
  QWidget* scrollWidget() { return renderer->widgetFor(*list().scrollViewHabits); }
  // Whether row `row`'s widget lies wholly inside the scroll view's widget.
  bool shown(int row) {
    auto view = list().tblViewHabits->viewAtRow(row);
    QWidget* widget = view ? renderer->widgetFor(*view) : nullptr;
    QWidget* scroll = scrollWidget();
    if (!widget || !scroll) return false;
    QRect inScroll(widget->mapTo(scroll, QPoint(0, 0)), widget->size());
    return scroll->rect().contains(inScroll);
  }
};

TEST_F(HabitListScrollTest, EightHabitsShowTheFirstRowAndScrollToTheLast) {
  ASSERT_EQ(list().tblViewHabits->numberOfRows(), 8);
  draw();
  ASSERT_NE(scrollWidget(), nullptr);
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(7));

  for (int notch = 0; notch < 6; ++notch) {
    onMain([&] {
      QWidget* scroll = scrollWidget();
      QPointF at(scroll->width() / 2.0, scroll->height() / 2.0);
      QWheelEvent wheel(at, scroll->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(scroll, &wheel);
    });
    h->advance(0.1);
    draw();
  }
  EXPECT_TRUE(shown(7));
  EXPECT_FALSE(shown(0));
}

}  // namespace
