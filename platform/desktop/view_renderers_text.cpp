// Text: labels and line edits for text fields, a plain-text editor for text views.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/desktop/backdrop.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace desktop {
namespace {

// Shows a field that can't be edited. It remembers what it last showed and fitted, so updateLabel
// can skip work that would give the same result, and it keeps an image of what lies beneath it
// once its text has changed on screen.
class FieldLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // The attributed string the rich text was last built from. It is empty while plain text shows,
  // so a field that turns rich again is always built anew.
  std::optional<ui::AttributedString> shownRich;
  // What the role's font was last fitted to, and the fitted font.
  struct Fit {
    QFont font;
    QSize box;
    bool wrap = false;
    QString text;
    bool operator==(const Fit&) const = default;
  };
  // Empty until the first fit, so the first comparison always differs and measures.
  std::optional<Fit> fittedTo;
  QFont font;
  void setShownText(const QString& text) {
    // Once set, this stays set. Text given before the label is visible doesn't count, so a label
    // that never changes on screen never keeps an image.
    changesShown_ = changesShown_ || isVisible();
    setText(text);
  }
  // A refresh may have moved, restyled, shown or hidden what lies beneath.
  void refreshed() {
    if (beneath_.isStaleFor(*this)) beneath_.forget(*this);
  }

 protected:
  bool event(QEvent* event) override {
    // The image is dropped before QLabel handles the event, so nothing done in that handling can
    // draw the old one.
    if (Backdrop::disturbedBy(*event)) beneath_.forget(*this);
    return QLabel::event(event);
  }
  // A label whose text changes while it shows (a count-down's, each second) keeps what lies
  // beneath it: a new text then repaints the label alone, not each container under it.
  void paintEvent(QPaintEvent* event) override {
    // Both painters here end before QLabel::paintEvent opens its own, as a widget takes only one
    // active painter at a time. A label that has neither an image nor changing text goes straight
    // to QLabel's painting.
    if (beneath_.kept()) {
      QPainter(this).drawImage(0, 0, beneath_.image());
    } else if (changesShown_) {
      QPainter p(this);
      beneath_.keep(*this, p, event->region());
    }
    QLabel::paintEvent(event);
  }

 private:
  bool changesShown_ = false;
  Backdrop beneath_;
};

class FieldEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // The model's text as of the last time the two were brought together, not what the user has
  // typed since; updateEdit compares it with the model to see a change.
  std::string shown;
  bool wasFirstResponder = false;
};

// Holds its view weakly, so a paste that comes after the view has gone does nothing.
class Editor : public QPlainTextEdit {
 public:
  Editor(std::weak_ptr<ui::View> view, QWidget* parent) : QPlainTextEdit(parent), view_(std::move(view)) {}
  std::string shown;
  bool wasFirstResponder = false;

 protected:
  // A paste is the model's: its paste() decides (and may refuse) what goes in.
  void insertFromMimeData(const QMimeData* source) override {
    auto view = view_.lock();
    if (!view || !source || !source->hasText()) return;
    // Selection and text are copied now, since the posted work gets neither the cursor nor the
    // mime data. Start is never past end, whichever way the user dragged: from 9 back to 4 gives
    // from 4, length 5. With no selection the length is 0, a plain insertion.
    QTextCursor c = textCursor();
    size_t from = static_cast<size_t>(c.selectionStart());
    size_t length = static_cast<size_t>(c.selectionEnd() - c.selectionStart());
    std::string pasted = source->text().toStdString();
    postInput(*this, view_, [from, length, pasted](ui::View& v) {
      auto& model = static_cast<ui::TextView&>(v);
      // The action carries neither text nor range, so both are put in place before it is
      // performed. The base class's insertion is never called; the editor gets the result from the
      // model at a later update.
      ui::Pasteboard::general().setString(pasted);
      model.setSelectedRange(ui::TextRange{from, length});
      model.tryToPerform("paste:", nullptr);
    });
  }

 private:
  std::weak_ptr<ui::View> view_;
};

// A colour of the model's own wins, then the disabled colour; with neither, no text colour is set
// and the caller may add one. A background that is to be drawn but has no colour sets nothing, and
// transparentElse counts only when none is to be drawn.
Css textColours(const std::optional<ui::Color>& color, bool enabled, bool drawsBackground,
                const std::optional<ui::Color>& background, bool transparentElse) {
  Css css;
  if (color)
    css.set(QStringLiteral("color"), rgbaText(*color));
  else if (!enabled)
    css.set(QStringLiteral("color"), cssColor(houseStyle().disabledText));
  if (drawsBackground && background)
    css.set(QStringLiteral("background-color"), rgbaText(*background));
  else if (!drawsBackground && transparentElse)
    css.set(QStringLiteral("background-color"), QStringLiteral("transparent"));
  return css;
}

// Brings the label in line with the field, calling most setters only on a difference so that an
// unchanged refresh costs little. The order matters: the font is settled before a plain line is
// shortened, because the shortening measures with it.
void updateLabel(ui::TextField& field, FieldLabel& label, Renderer& renderer) {
  const Style& style = houseStyle();
  bool rich = field.hasAttributedStringValue();
  ui::AttributedString attributed = rich ? field.attributedStringValue() : ui::AttributedString();
  // Any limit but exactly 1 wraps, 0 included.
  bool wrap = field.maximumNumberOfLines != 1;
  if (label.wordWrap() != wrap) label.setWordWrap(wrap);

  QString plain = qText(rich ? attributed.string() : field.displayText());
  if (rich) {
    if (label.textFormat() != Qt::RichText) label.setTextFormat(Qt::RichText);
    // The attributed strings are compared, not the markup, so the conversion runs only when the
    // source has changed.
    if (label.shownRich != attributed) {
      label.setShownText(richText(attributed, renderer));
      label.shownRich = attributed;
    }
  } else {
    label.shownRich.reset();
    if (label.textFormat() != Qt::PlainText) label.setTextFormat(Qt::PlainText);
  }
  Qt::Alignment align = qAlignment(rich ? attributed.alignment : field.alignment());
  if (label.alignment() != align) label.setAlignment(align);
  Qt::TextInteractionFlags flags = field.isSelectable() ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
  if (label.textInteractionFlags() != flags) label.setTextInteractionFlags(flags);
  if (label.isEnabled() != field.isEnabled()) label.setEnabled(field.isEnabled());

  // A role's font fits the frame; the fit is measured again only when text, font or size change.
  QFont f = style.fontFor(field, field.font());
  // Only a field left at the default font, in a role other than body, is fitted; a font the model
  // chose is used at its own size.
  if (field.font() == ui::Font{} && style.roleOf(field) != TextRole::body) {
    // The key holds the font before fitting. With the fitted one in its place, the next refresh
    // could differ from it and measure again.
    FieldLabel::Fit fit{f, QSize(px(field.frame().width()), px(field.frame().height())), wrap, plain};
    if (label.fittedTo != fit) {
      label.font = fitFont(f, plain, fit.box, wrap);
      label.fittedTo = std::move(fit);
    }
    f = label.font;
  }
  setFontIfChanged(label, f);
  if (!rich) {
    // One line that is wider than its frame ends in an ellipsis rather than run into what stands
    // beside it (a table's next column); the tool tip holds the whole text where the model set it.
    QString shown = plain;
    if (!wrap) {
      // The border takes one pixel on each side: a bordered frame 120 wide leaves 118. A frame
      // narrower than its border would give a negative room, hence the floor of 0.
      const int room = px(field.frame().width()) - (field.isBordered() || field.isBezeled ? 2 : 0);
      shown = QFontMetrics(f).elidedText(plain, Qt::ElideRight, std::max(0, room));
    }
    // Comparing the shortened text catches a change of text, width or font alike, and also
    // replaces markup left from when the field was rich.
    if (label.text() != shown) label.setShownText(shown);
  }

  Css css =
      textColours(field.textColor, field.isEnabled(), field.drawsBackground, field.backgroundColor, false);
  // Fills the one case textColours leaves open, an enabled field without a colour, so a label's
  // text colour is always set explicitly.
  if (!field.textColor && field.isEnabled()) {
    TextRole role = style.roleOf(field);
    css.set(QStringLiteral("color"), cssColor(role == TextRole::subtitle ? style.mutedText : style.text));
  }
  if (field.isBordered() || field.isBezeled)
    css.set(QStringLiteral("border"), QStringLiteral("1px solid %1").arg(cssColor(style.controlBorder)));
  applyLook(label, field, std::move(css));
  label.refreshed();
}

void updateEdit(ui::TextField& field, FieldEdit& edit) {
  // The model's text, unless the user's typing is still on its way there.
  if (!hasPendingInput(edit)) {
    // A settled input forces the comparison even when the model looks unchanged. Say shown is
    // "12", the user types "12a" and the model keeps "12": shown still equals the model, and only
    // this flag puts the edit back to "12".
    bool settled = takeSettled(edit);
    if (settled || edit.shown != field.stringValue()) {
      QString text = qText(field.stringValue());
      // setText moves the cursor to the end and clears the undo history, so it is skipped when the
      // user's typing already matches the model.
      if (edit.text() != text) edit.setText(text);
      edit.shown = field.stringValue();
    }
  }
  auto echo = field.isSecure() ? QLineEdit::Password : QLineEdit::Normal;
  if (edit.echoMode() != echo) edit.setEchoMode(echo);
  QString placeholder = qText(field.placeholderString());
  if (edit.placeholderText() != placeholder) edit.setPlaceholderText(placeholder);
  if (edit.isEnabled() != field.isEnabled()) edit.setEnabled(field.isEnabled());
  bool frame = field.isBordered() || field.isBezeled;
  if (edit.hasFrame() != frame) edit.setFrame(frame);
  Qt::Alignment align = qAlignment(field.alignment());
  if (edit.alignment() != align) edit.setAlignment(align);
  applyFont(edit, field);
  applyLook(edit, field,
            textColours(field.textColor, true, field.drawsBackground, field.backgroundColor, true));
  // The model's selection is copied only when this call returns true; on other refreshes the
  // user's caret stays where it is. setSelection takes a start and a length, not an end.
  if (followFirstResponder(edit, field, edit.wasFirstResponder)) {
    ui::TextRange r = field.selectedRange();
    edit.setSelection(static_cast<int>(r.location), static_cast<int>(r.length));
  }
}

}  // namespace

// Editability picks the widget: a label or a line edit. As neither can turn into the other, update
// answers false when the field's editability no longer fits the widget it is given.
ViewRenderer textFieldRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto& field = static_cast<ui::TextField&>(v);
    if (!field.isEditable()) return new FieldLabel(parent);
    auto* edit = new FieldEdit(parent);
    edit->shown = field.stringValue();
    edit->setText(qText(field.stringValue()));
    // textEdited comes from the user's edits alone, not from setText, so updateEdit can write the
    // model's text without its coming back as typing.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, weak = v.weakSelf()](const QString& text) {
      postInput(*edit, weak, [typed = text.toStdString()](ui::View& view) {
        static_cast<ui::TextField&>(view).userTyped(typed);
      });
    });
    // Return, or leaving the field after a change: the model's end of editing.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, weak = v.weakSelf()] {
      postInput(*edit, weak, [](ui::View& view) { static_cast<ui::TextField&>(view).userEndEditing(); });
    });
    reportFocus(*edit, v);
    return edit;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer& renderer) {
    auto& field = static_cast<ui::TextField&>(v);
    if (auto* label = dynamic_cast<FieldLabel*>(&w)) {
      if (field.isEditable()) return false;
      updateLabel(field, *label, renderer);
      return true;
    }
    auto* edit = dynamic_cast<FieldEdit*>(&w);
    if (!edit || !field.isEditable()) return false;
    updateEdit(field, *edit);
    return true;
  };
  return r;
}

// One editor serves editable and read-only views alike, so a change of editability is handled in
// update and needs no other widget.
ViewRenderer textViewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto& model = static_cast<ui::TextView&>(v);
    auto* editor = new Editor(v.weakSelf(), parent);
    // Set before textChanged is connected, so the first text isn't reported as typing.
    editor->setPlainText(qText(model.string()));
    editor->shown = model.string();
    // Only the user's changes: the model's own are set with signals blocked.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [editor, weak = v.weakSelf()] {
      // The whole text is sent, not the change, as it stands at this moment.
      postInput(*editor, weak, [typed = editor->toPlainText().toStdString()](ui::View& view) {
        static_cast<ui::TextView&>(view).userTyped(typed);
      });
    });
    reportFocus(*editor, v);
    return editor;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* editor = dynamic_cast<Editor*>(&w);
    if (!editor) return false;
    auto& model = static_cast<ui::TextView&>(v);
    // The same rule as in updateEdit: typing still on its way is left alone, and settled input is
    // checked against the model even if shown matches.
    if (!hasPendingInput(*editor)) {
      bool settled = takeSettled(*editor);
      if (settled || editor->shown != model.string()) {
        QString text = qText(model.string());
        if (editor->toPlainText() != text) {
          // Unlike a line edit's textEdited, textChanged also fires for setPlainText; unblocked,
          // the model's text would be posted back as the user's.
          QSignalBlocker quiet(editor);
          editor->setPlainText(text);
          QTextCursor c = editor->textCursor();
          int end = static_cast<int>(text.size());
          // setPlainText sends the cursor to the start, so it is put back where the model has it.
          // The bound matters because QTextCursor refuses a position past the end: with 5
          // characters and location 8 it goes to 5.
          c.setPosition(std::min(end, static_cast<int>(model.selectedRange().location)));
          editor->setTextCursor(c);
        }
        editor->shown = model.string();
      }
    }
    // The two are opposites, so being equal means they disagree. This comes before the flags below
    // because setReadOnly sets interaction flags of its own.
    if (editor->isReadOnly() == model.isEditable()) editor->setReadOnly(!model.isEditable());
    Qt::TextInteractionFlags flags = model.isEditable() ? Qt::TextEditorInteraction
                                     : model.isSelectable()
                                         ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                         : Qt::NoTextInteraction;
    if (editor->textInteractionFlags() != flags) editor->setTextInteractionFlags(flags);
    if (editor->isEnabled() != model.isEnabled()) editor->setEnabled(model.isEnabled());
    applyFont(*editor, model);
    Css css = textColours(model.textColor, true, model.drawsBackground, model.backgroundColor, true);
    applyLook(*editor, model, std::move(css));
    followFirstResponder(*editor, model, editor->wasFirstResponder);
    return true;
  };
  return r;
}

}  // namespace desktop
