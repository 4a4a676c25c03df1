// The routine's cover drawn and driven by the real presenter: on each of its screens the first
// keyboard focus is never the Abort button and Space starts no abort; Tab reaches Abort, and
// Space there starts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/desktop/input.h"
#include "platform/desktop/renderer.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace {

using nlohmann::json;
using support::habitJson;

class CoverKeyboardTest : public support::DayOfUseTest {
 protected:
  // 07:30 on a later day of use: the morning list of two habits counts down on the cover.
  void SetUp() override {
    desktoptest::ensureQt();
    support::HarnessOptions o;
    o.start = "2024-01-02 07:30:00";
    o.screens = {ui::Rect(0, 0, 800, 800)};
    launchUsedBefore(o, support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 60)}),
                                             json::array(), json::array({habitJson("Walk", 30)})));
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
    input.emplace(*renderer);
    renderer->keyWindow = [this] { return &blocking(); };
    top = draw();
    ASSERT_NE(top, nullptr);
    top->activateWindow();
    QApplication::processEvents();
  }
  void TearDown() override {
    input.reset();
    renderer.reset();
    h.reset();
  }
  ui::Window& blocking() { return *app::mainWindowControllerObj()->window(); }
  QWidget* draw() {
    renderer->renderAll(ui::Application::shared().visibleWindows());
    QApplication::processEvents();
    return renderer->widgetFor(blocking());
  }
  std::string focused() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (auto view = renderer->viewFor(w)) return view->identifier();
    return {};
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : top;
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : top, &up);
    h->advance(0.1);
    draw();
  }

  std::unique_ptr<desktop::Renderer> renderer = std::make_unique<desktop::Renderer>();
  std::optional<desktop::Input> input;
  QWidget* top = nullptr;
};

TEST_F(CoverKeyboardTest, SpaceNeverAbortsUntilTabReachesAbort) {
  struct Step {
    const char* screen;
    // How the person goes on to the next screen (by the mouse, as the focus must not follow it).
    std::function<void()> next;
  };
  const std::vector<Step> steps = {
      {"the list counting down", [this] { h->advance(31); }},
      {"the list's start button", [this] { ASSERT_TRUE(h->click("btnStartFirstHabit")); }},
      {"the habit's timer", [this] { h->advance(61); }},
      {"the habit finished", [] {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.screen);
    draw();
    EXPECT_NE(focused(), "btnAbort");
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_NE(app::currentState, app::CURRENTSTATE::_ABORT_) << "Space started the abort";
    step.next();
  }
  // Abort is a Tab away, and Space on it, once chosen, starts the abort road.
  for (int i = 0; i < 12 && focused() != "btnAbort"; ++i) press(Qt::Key_Tab);
  ASSERT_EQ(focused(), "btnAbort");
  press(Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_ABORT_);
}

}  // namespace
