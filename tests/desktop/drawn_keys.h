#pragma once
// A program on the simulated machine whose key window the real presenter draws and takes the
// keyboard for: the focus read back as the model view's identifier, and a key pressed and
// released where the focus is, the model's work done after it.
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/input.h"
#include "platform/desktop/renderer.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace desktoptest {

class DrawnKeysTest : public support::DayOfUseTest {
 protected:
  // Draws what shows and gives `window` the keys: it is the key window, its widget active.
  void takeKeys(std::function<ui::Window&()> window) {
    keyWindow_ = std::move(window);
    input.emplace(*renderer);
    renderer->keyWindow = [this] { return &keyWindow_(); };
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
  // Every shown window drawn; the key window's widget.
  QWidget* draw() {
    renderer->renderAll(ui::Application::shared().visibleWindows());
    QApplication::processEvents();
    return renderer->widgetFor(keyWindow_());
  }
  // The identifier of the model view whose widget has the keyboard focus ("" when none).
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

 private:
  std::function<ui::Window&()> keyWindow_;
};

}  // namespace desktoptest
