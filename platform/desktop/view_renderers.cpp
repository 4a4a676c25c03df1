#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/os/runloop.h"
#include "platform/ui/control.h"

namespace desktop {
namespace {

// --- View: a plain widget painting its layer.
ViewRenderer viewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground, true);
    return w;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    setStyle(w, Renderer::layerStyle(w, v.layer()));
    return true;
  };
  return r;
}

// --- Box: a frame with its fill and border.
ViewRenderer boxRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) { return new QFrame(parent); };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto& box = static_cast<ui::Box&>(v);
    QString style;
    if (!box.isTransparent) {
      style = QStringLiteral("#%1 { background-color: %2; border: %3px solid %4; border-radius: %5px; }")
                  .arg(w.objectName(), rgbaText(box.fillColor()))
                  .arg(box.borderWidth)
                  .arg(rgbaText(box.borderColor))
                  .arg(box.cornerRadius);
    }
    setStyle(w, style);
    return true;
  };
  return r;
}

// --- TextField: a label, or a line edit when editable.
ViewRenderer textFieldRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto& field = static_cast<ui::TextField&>(v);
    if (!field.isEditable()) {
      auto* label = new QLabel(parent);
      label->setWordWrap(field.maximumNumberOfLines != 1);
      return label;
    }
    auto* edit = new QLineEdit(parent);
    std::weak_ptr<ui::View> weak = v.weakSelf();
    QPointer<QLineEdit> guard(edit);
    // Edits the model has not taken yet: an update does not put the old text back meanwhile.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [weak, guard](const QString& text) {
      guard->setProperty("pendingEdits", guard->property("pendingEdits").toInt() + 1);
      os::DispatchQueue::main().async([weak, guard, typed = text.toStdString()] {
        if (guard) guard->setProperty("pendingEdits", guard->property("pendingEdits").toInt() - 1);
        if (auto view = weak.lock()) static_cast<ui::TextField&>(*view).userTyped(typed);
      });
    });
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [weak] {
      os::DispatchQueue::main().async([weak] {
        if (auto view = weak.lock()) static_cast<ui::TextField&>(*view).userEndEditing();
      });
    });
    return edit;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto& field = static_cast<ui::TextField&>(v);
    QString color =
        field.textColor ? QStringLiteral("color: %1;").arg(rgbaText(*field.textColor)) : QString();
    QString background = field.drawsBackground && field.backgroundColor
                             ? QStringLiteral("background-color: %1;").arg(rgbaText(*field.backgroundColor))
                             : QString();
    if (auto* label = qobject_cast<QLabel*>(&w)) {
      if (field.isEditable()) return false;
      QString text = qText(field.displayText());
      if (label->text() != text) label->setText(text);
      label->setAlignment(qAlignment(field.alignment()));
      label->setTextInteractionFlags(field.isSelectable() ? Qt::TextSelectableByMouse
                                                          : Qt::NoTextInteraction);
      applyFont(*label, field);
      setStyle(*label, QStringLiteral("#%1 { %2 %3 }").arg(w.objectName(), color, background));
      return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(&w);
    if (!edit || !field.isEditable()) return false;
    QString text = qText(field.stringValue());
    if (edit->property("pendingEdits").toInt() <= 0 && edit->text() != text) edit->setText(text);
    edit->setEchoMode(field.isSecure() ? QLineEdit::Password : QLineEdit::Normal);
    edit->setPlaceholderText(qText(field.placeholderString()));
    edit->setEnabled(field.isEnabled());
    edit->setFrame(field.isBordered() || field.isBezeled);
    edit->setAlignment(qAlignment(field.alignment()));
    applyFont(*edit, field);
    setStyle(*edit, QStringLiteral("#%1 { %2 %3 }").arg(w.objectName(), color, background));
    return true;
  };
  return r;
}

// --- Button: push button, check box or radio button; a click is the model's performClick.
enum class ButtonWidget { push, check, radio };
ButtonWidget buttonWidgetFor(ui::ButtonKind kind) {
  switch (kind) {
    case ui::ButtonKind::checkBox:
      return ButtonWidget::check;
    case ui::ButtonKind::radio:
      return ButtonWidget::radio;
    default:
      return ButtonWidget::push;
  }
}

ViewRenderer buttonRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto& button = static_cast<ui::Button&>(v);
    QAbstractButton* b = nullptr;
    switch (buttonWidgetFor(button.kind())) {
      case ButtonWidget::check:
        b = new QCheckBox(parent);
        break;
      case ButtonWidget::radio:
        b = new QRadioButton(parent);
        // Radio groups are the model's business, not the parent widget's.
        b->setAutoExclusive(false);
        break;
      case ButtonWidget::push:
        b = new QPushButton(parent);
        break;
    }
    b->setProperty("buttonWidget", static_cast<int>(buttonWidgetFor(button.kind())));
    std::weak_ptr<ui::View> weak = v.weakSelf();
    QPointer<QAbstractButton> guard(b);
    QObject::connect(b, &QAbstractButton::clicked, b, [weak, guard] {
      auto view = weak.lock();
      if (!view) return;
      auto& model = static_cast<ui::Button&>(*view);
      model.performClick();
      // The model owns the state: a toggle it refused is undone here.
      if (guard && guard->isCheckable()) guard->setChecked(model.isOn());
    });
    return b;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer& renderer) {
    auto& button = static_cast<ui::Button&>(v);
    auto* b = qobject_cast<QAbstractButton*>(&w);
    if (!b || b->property("buttonWidget").toInt() != static_cast<int>(buttonWidgetFor(button.kind())))
      return false;
    QString title = qText(button.title());
    if (b->text() != title) b->setText(title);
    b->setEnabled(button.isEnabled());
    if (b->isCheckable() && b->isChecked() != button.isOn()) b->setChecked(button.isOn());
    if (auto* push = qobject_cast<QPushButton*>(b)) {
      push->setFlat(!button.isBordered);
      if (button.keyEquivalent() == "\r") push->setDefault(true);
    }
    QIcon icon;
    if (button.image() && button.imagePosition() != ui::ImagePosition::noImage && renderer.imagePath) {
      if (auto path = renderer.imagePath(*button.image())) icon = QIcon(qText(*path));
    }
    b->setIcon(icon);
    applyFont(*b, button);
    return true;
  };
  return r;
}

// --- ImageView: a label with the image's pixmap, or a movie for an animated image.
ViewRenderer imageViewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer& renderer) {
    auto& imageView = static_cast<ui::ImageView&>(v);
    auto* label = qobject_cast<QLabel*>(&w);
    if (!label) return false;
    QString key = imageView.image() ? qText(imageView.image()->description()) : QString();
    QString shown = label->property("imageKey").toString();
    if (key != shown) {
      label->setProperty("imageKey", key);
      if (QMovie* old = label->movie()) {
        label->setMovie(nullptr);
        old->deleteLater();
      }
      label->setPixmap(QPixmap());
      std::optional<std::string> path;
      if (imageView.image() && renderer.imagePath) path = renderer.imagePath(*imageView.image());
      if (path) {
        QString file = qText(*path);
        if (imageView.image()->animated || file.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive)) {
          auto* movie = new QMovie(file, QByteArray(), label);
          label->setMovie(movie);
        } else {
          label->setPixmap(QPixmap(file));
        }
      }
    }
    label->setScaledContents(imageView.imageScaling != 2);  // 2: no scaling
    if (QMovie* movie = label->movie()) {
      bool play = imageView.animates();
      if (play && movie->state() != QMovie::Running) movie->start();
      if (!play && movie->state() == QMovie::Running) movie->setPaused(true);
      if (!play && movie->state() == QMovie::NotRunning) movie->jumpToFrame(0);
    }
    return true;
  };
  return r;
}

}  // namespace

void registerStandardRenderers(Renderer& renderer) {
  renderer.registerRenderer<ui::View>(viewRenderer());
  renderer.registerRenderer<ui::Box>(boxRenderer());
  renderer.registerRenderer<ui::TextField>(textFieldRenderer());
  renderer.registerRenderer<ui::Button>(buttonRenderer());
  renderer.registerRenderer<ui::ImageView>(imageViewRenderer());
}

}  // namespace desktop
