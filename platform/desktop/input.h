#pragma once
// Feeds the person's keyboard and mouse in rendered model windows into the running application.
//
// Promises (an event filter on the QApplication, from construction to destruction):
//  - A key pressed or released in a widget of a rendered model window goes to the application as
//    a key event of that window (Application::sendKeyEvent: local monitors, then key
//    equivalents; a modifier key as flagsChanged). When a monitor swallows it or a key
//    equivalent takes it, Qt's widgets never see it; otherwise Qt delivers it as usual, so an
//    editor types it once, through Qt. Keys in widgets of no model window are not delivered.
//  - Space on a button of a window covering its screen reaches the model, and the button only
//    when the person moved the focus there (Tab, a click) or it is the model's first responder
//    (Renderer::focusChosen): a cover's first focus presses nothing.
//  - The pointer entering, moving in and leaving a model window moves the model's pointer
//    (Application::movePointer, in the window's content coordinates, y up from the bottom; no
//    window once it left them all), so tracking areas' owners get entered / exited.
//  - A left or right button press / release on a rendered view that is not a Qt control (push
//    buttons, editors, combo boxes, tables, sliders, selectable labels and web views' pages handle
//    their own) becomes
//    the model's mouse down / up (a double click's second press has click count 2) through
//    Application::sendEvent, and Qt's widgets never see it. A control's click stays Qt's, so
//    nothing is clicked twice.
//  - After each mouse event it delivers, the top-level widget under the pointer shows
//    ui::currentCursor().
//  Make and use on the main thread after the QApplication exists; the renderer outlives it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "platform/desktop/renderer.h"

class QKeyEvent;
class QMouseEvent;

namespace desktop {

class Input : public QObject {
 public:
  explicit Input(Renderer& renderer);
  ~Input() override;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // The modifier keys held now, as model flags (for the host's heldModifierFlags()); 0 off Qt's
  // thread or without a Qt application.
  static uint64_t heldModifierFlags();

 private:
  bool key(QWidget& widget, QKeyEvent& event);
  bool button(QWidget& widget, QMouseEvent& event);
  void pointerAt(QWidget& widget, QPointF position);
  void left(QWidget& widget);
  // True when the widget (or the control it is part of) handles its own clicks.
  bool isQtControl(const QWidget& widget) const;
  static void showCursor(QWidget& top);

  Renderer& renderer_;
  // Qt offers an ignored key to each parent in turn, through this filter each time; the event
  // object is the same, a new key is told apart by what it holds.
  struct KeySighting {
    const QEvent* event = nullptr;
    int type = 0;
    int key = 0;
    unsigned modifiers = 0;
    quint64 timestamp = 0;
    bool operator==(const KeySighting&) const = default;
  };
  KeySighting lastKey_;
  QPointer<QWidget> lastKeyWidget_;
  QPointer<QWidget> pointerTop_;
  // A Tab key is being delivered: the next focus-in is the person's move.
  bool tabbing_ = false;
};

}  // namespace desktop
