// Buttons (push, check box, radio) and pop-up buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <cmath>

#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/button.h"
#include "platform/ui/popup.h"

namespace desktop {
namespace {

// What a content label was last drawn from; its text is built again only when this changes.
struct ContentInputs {
  ui::AttributedString title;
  std::optional<ui::Image> image;
  ui::ImagePosition position = ui::ImagePosition::noImage;
  bool wraps = false;
  QColor color;
  // The defaulted comparison covers each field, so an input added to this struct takes part in the
  // redraw check by itself.
  bool operator==(const ContentInputs&) const = default;
};

// What a button widget remembers of the model between refreshes.
struct ButtonMemo {
  // Set once in make, since it decides the widget's class; update refuses a button whose kind no
  // longer matches.
  ui::ButtonKind kind = ui::ButtonKind::push;
  // The image and size the icon was last loaded for; empty while the button shows no icon of its
  // own.
  QString iconKey;
  std::optional<ContentInputs> contentShown;
  // What the fitted font was worked out from. Fitting measures the text again and again, so font
  // and wraps are reused while this stays the same.
  QString fontKey;
  QFont font;
  bool wraps = false;
  // Styled titles, wrapping titles and images above or below the title are drawn by this label.
  QLabel* content = nullptr;
};

// The memo is a second base class, so update can reach it from a plain QWidget with a
// dynamic_cast, whichever of the three button classes it has.
class PushWidget : public QPushButton, public ButtonMemo {
 public:
  using QPushButton::QPushButton;
};
class CheckWidget : public QCheckBox, public ButtonMemo {
 public:
  using QCheckBox::QCheckBox;
};
class RadioWidget : public QRadioButton, public ButtonMemo {
 public:
  using QRadioButton::QRadioButton;
};

class PopUpWidget : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // The titles last put into the list, kept to tell whether it must be filled again.
  std::vector<std::string> titles;
  // The room the arrow takes at the right end, as the text beside it is high: the style sheet's
  // drop-down has a size of its own, not the widget's font's.
  int arrowRoom() const { return int(std::lround(fontMetrics().height() * 1.2)); }

 protected:
  // The style sheet leaves the drop-down bare (the base style's bevel clashed with the rounded
  // border); its arrow is drawn here, as large as the text beside it at every font size.
  void paintEvent(QPaintEvent* event) override {
    // The base class paints first, so that the arrow lies on top of the box.
    QComboBox::paintEvent(event);
    // For a font 20 high the arrow is 10 wide and 5.5 high. arrowRoom is then 24, which puts the
    // arrow's centre 13 pixels from the right edge.
    const qreal wide = fontMetrics().height() * 0.5, high = wide * 0.55;
    const QPointF centre(width() - 1 - arrowRoom() / 2.0, height() / 2.0);
    QPainterPath arrow;
    arrow.moveTo(centre.x() - wide / 2, centre.y() - high / 2);
    arrow.lineTo(centre.x() + wide / 2, centre.y() - high / 2);
    arrow.lineTo(centre.x(), centre.y() + high / 2);
    arrow.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, isEnabled() ? houseStyle().text : houseStyle().disabledText);
  }
};

// Toggles count as push buttons here, matching make, where each kind but check box and radio
// becomes a PushWidget.
bool isPush(ui::ButtonKind k) { return k != ui::ButtonKind::checkBox && k != ui::ButtonKind::radio; }

// `wraps`: the title takes more than one line (the model's wish, or a main title too long for one).
bool needsContentLabel(const ui::Button& b, bool wraps) {
  // Check boxes and radio buttons keep drawing their own text, even with a styled title.
  if (!isPush(b.kind())) return false;
  if (b.attributedTitle() || wraps) return true;
  auto pos = b.imagePosition();
  return b.image() && (pos == ui::ImagePosition::imageAbove || pos == ui::ImagePosition::imageBelow ||
                       pos == ui::ImagePosition::imageOverlaps);
}

QString imageHtml(const ui::Image& image, Renderer& renderer) {
  QPixmap pixmap = loadPixmap(image, renderer);
  auto file = imageFile(image, renderer);
  // Rich text refers to a picture by its file, so an image that is only drawn or taken from the
  // icon theme gives nothing here, although loadPixmap can show it as an icon.
  if (pixmap.isNull() || !file) return {};
  ui::AttributedString one;
  one.appendAttachment(image);
  // Without a size of its own the image takes that of the loaded pixmap.
  if (one.runs.back().attachment->size == ui::Size{})
    one.runs.back().attachment->size = ui::Size{double(pixmap.width()), double(pixmap.height())};
  return richText(one, renderer);
}

void updateContentLabel(ui::Button& button, QAbstractButton& b, ButtonMemo& memo, TextRole role,
                        Renderer& renderer) {
  if (!needsContentLabel(button, memo.wraps)) {
    if (memo.content) {
      // Label and layout go together: a widget holds one layout at a time, and a label needed
      // again later brings a new one.
      delete memo.content;
      delete b.layout();
      memo.content = nullptr;
      // A label made later starts empty, so the old inputs must not match and skip its first fill.
      memo.contentShown.reset();
    }
    return;
  }
  if (!memo.content) {
    auto* layout = new QHBoxLayout(&b);
    layout->setContentsMargins(6, 2, 6, 2);
    memo.content = new QLabel(&b);
    // Lets clicks on the label fall through to the button beneath it.
    memo.content->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    memo.content->setTextFormat(Qt::RichText);
    layout->addWidget(memo.content);
  }
  const Style& style = houseStyle();
  // Later choices win: the role's colour gives way to the disabled one, and a tint set in the
  // model replaces both, even on a disabled button.
  QColor color = role == TextRole::mainButton ? style.accentText : style.text;
  if (!button.isEnabled()) color = style.disabledText;
  if (button.contentTintColor) color = Renderer::qColor(*button.contentTintColor);
  ContentInputs inputs{
      button.attributedTitle() ? *button.attributedTitle() : ui::AttributedString(button.title()),
      button.imagePosition() != ui::ImagePosition::noImage ? button.image() : std::nullopt,
      button.imagePosition(), memo.wraps, color};
  // The font is not among the inputs compared below, so it is passed on before the early return.
  // It is read from the button, whose own font must already be up to date.
  setFontIfChanged(*memo.content, b.font());
  if (memo.contentShown == inputs) return;
  QString text = richText(inputs.title, renderer);
  QString picture = inputs.image ? imageHtml(*inputs.image, renderer) : QString();
  QString html;
  switch (inputs.position) {
    case ui::ImagePosition::imageAbove:
      // Without a picture the line break is left out too, as it would push the title off the
      // middle.
      html = picture.isEmpty() ? text : picture + QStringLiteral("<br>") + text;
      break;
    case ui::ImagePosition::imageBelow:
      html = picture.isEmpty() ? text : text + QStringLiteral("<br>") + picture;
      break;
    case ui::ImagePosition::imageOnly:
      html = picture;
      break;
    default:
      html = picture + text;
      break;
  }
  // A button's title sits in its middle unless its styled text says otherwise.
  ui::TextAlignment a = inputs.title.alignment == ui::TextAlignment::natural ? ui::TextAlignment::center
                                                                             : inputs.title.alignment;
  memo.content->setText(html);
  memo.content->setAlignment(qAlignment(a));
  memo.content->setWordWrap(inputs.wraps);
  memo.content->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(color)));
  memo.contentShown = std::move(inputs);
}

void updateIcon(ui::Button& button, QAbstractButton& b, ButtonMemo& memo, Renderer& renderer) {
  // When the content label exists it draws the image. The key then turns empty, and the icon set
  // earlier is cleared.
  bool shows = button.image() && button.imagePosition() != ui::ImagePosition::noImage && !memo.content;
  QString key =
      shows ? qText(button.image()->description()) +
                  QStringLiteral("|%1x%2").arg(button.image()->size.width).arg(button.image()->size.height)
            : QString();
  if (memo.iconKey != key) {
    memo.iconKey = key;
    QPixmap pixmap = shows ? loadPixmap(*button.image(), renderer) : QPixmap();
    b.setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
    if (!pixmap.isNull()) b.setIconSize(pixmap.size());
  }
  auto pos = button.imagePosition();
  bool trailing = pos == ui::ImagePosition::imageRight || pos == ui::ImagePosition::imageTrailing;
  // Qt puts the icon before the text in reading direction, so a right-to-left layout moves it to
  // the right of the title.
  Qt::LayoutDirection dir = trailing ? Qt::RightToLeft : Qt::LeftToRight;
  if (b.layoutDirection() != dir) b.setLayoutDirection(dir);
}

void updateState(ui::Button& button, QAbstractButton& b) {
  // The model owns the state.
  if (auto* check = qobject_cast<QCheckBox*>(&b)) {
    bool mixed = button.state() == ui::ControlState::mixed;
    if (mixed && !check->isTristate()) check->setTristate(true);
    Qt::CheckState want = mixed ? Qt::PartiallyChecked : button.isOn() ? Qt::Checked : Qt::Unchecked;
    if (check->checkState() != want) check->setCheckState(want);
    // The third state stays on only while the model is mixed; otherwise a user's click would step
    // through it as well.
    if (!mixed && check->isTristate()) check->setTristate(false);
    return;
  }
  // setChecked does not emit clicked, so following the model is never taken for a click by the
  // user.
  if (b.isCheckable() && b.isChecked() != button.isOn()) b.setChecked(button.isOn());
}

}  // namespace

ViewRenderer buttonRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto& button = static_cast<ui::Button&>(v);
    QAbstractButton* b = nullptr;
    switch (button.kind()) {
      case ui::ButtonKind::checkBox: {
        auto* w = new CheckWidget(parent);
        w->kind = button.kind();
        b = w;
        break;
      }
      case ui::ButtonKind::radio: {
        auto* w = new RadioWidget(parent);
        w->kind = button.kind();
        // Radio groups are the model's business, not the parent widget's.
        w->setAutoExclusive(false);
        b = w;
        break;
      }
      default: {
        auto* w = new PushWidget(parent);
        w->kind = button.kind();
        w->setCheckable(button.kind() == ui::ButtonKind::toggle);
        b = w;
        break;
      }
    }
    // A click is handled between main-queue items (the presenter lets Qt run there), so the
    // model's click runs at once; a toggle the model refused is undone here.
    QPointer<QAbstractButton> guard(b);
    QObject::connect(b, &QAbstractButton::clicked, b, [guard, weak = v.weakSelf()] {
      // Locking gives a shared pointer that keeps the model alive through its own click handler.
      auto view = weak.lock();
      if (!view) return;
      auto& model = static_cast<ui::Button&>(*view);
      model.performClick();
      // The click may have led to the widget's removal, so the guard is checked after it, not
      // before. Qt has already flipped the check mark by now, and this brings it back to what the
      // model decided.
      if (guard) updateState(model, *guard);
    });
    return b;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer& renderer) {
    auto& button = static_cast<ui::Button&>(v);
    auto* memo = dynamic_cast<ButtonMemo*>(&w);
    auto* b = qobject_cast<QAbstractButton*>(&w);
    // A button whose kind has changed needs another widget class, so it is turned down here and
    // not updated in place.
    if (!memo || !b || memo->kind != button.kind()) return false;
    const Style& style = houseStyle();
    TextRole role = style.roleOf(button);
    QFont font = style.fontFor(button, button.font());
    // Only a main button whose model names no font is fitted; a font set there is used as it is.
    if (role == TextRole::mainButton && button.font() == ui::Font{}) {
      // The main button's big title fits inside it: on one line if it can, else on more.
      int wide = px(button.frame().width()), high = px(button.frame().height());
      QString title = qText(button.title());
      // Everything the fit depends on is in the key, so a new size, title, font or wrap wish leads
      // to a new fit and other refreshes reuse the stored one.
      QString key = QStringLiteral("%1|%2x%3|%4|%5")
                        .arg(font.toString())
                        .arg(wide)
                        .arg(high)
                        .arg(button.wraps)
                        .arg(title);
      if (memo->fontKey != key) {
        memo->fontKey = key;
        // With paddings of 12 and 6, a 200x60 button offers 156x40 to a single line. Wrapped text
        // gets narrower margins and so more room, 188x56.
        QSize line(wide - 2 * (style.buttonPaddingH + 10), high - 2 * (style.buttonPaddingV + 4));
        QSize lines(wide - 12, high - 4);
        memo->wraps = button.wraps;
        if (!button.wraps) {
          memo->font = fitFont(font, title, line, false);
          // fitFont stops at the body size even if the title is still too wide, so the width is
          // measured once more to decide whether to wrap.
          memo->wraps = QFontMetrics(memo->font).horizontalAdvance(title) > line.width();
        }
        // Starts again from the full-sized font, not from the one shrunk for a single line, since
        // several lines in the larger box may allow bigger text.
        if (memo->wraps) memo->font = fitFont(font, title, lines, true);
      }
      font = memo->font;
    } else {
      // memo->wraps is overwritten here, so the stored fit no longer holds. An empty key forces a
      // new one should the button become a main button again.
      memo->fontKey.clear();
      memo->wraps = button.wraps;
    }
    setFontIfChanged(*b, font);
    updateContentLabel(button, *b, *memo, role, renderer);
    bool imageOnly = button.imagePosition() == ui::ImagePosition::imageOnly && button.image();
    // The button's own text is emptied when the label draws the title, which would otherwise
    // appear twice, and when only the image is to show.
    QString title = memo->content || imageOnly ? QString() : qText(button.title());
    if (b->text() != title) b->setText(title);
    updateIcon(button, *b, *memo, renderer);
    if (b->isEnabled() != button.isEnabled()) b->setEnabled(button.isEnabled());
    updateState(button, *b);
    if (auto* push = qobject_cast<QPushButton*>(b)) {
      // Flat is the opposite of bordered, so equal values mean the two are out of step.
      if (push->isFlat() == button.isBordered) push->setFlat(!button.isBordered);
      QString wanted = role == TextRole::mainButton ? QStringLiteral("main") : QString();
      if (push->property("quorvelRole").toString() != wanted) {
        push->setProperty("quorvelRole", wanted);
        // Qt does not apply style sheet rules again when a dynamic property they select on
        // changes; unpolish and polish make it do so.
        push->style()->unpolish(push);
        push->style()->polish(push);
      }
    }
    Css css;
    if (button.contentTintColor) css.set(QStringLiteral("color"), rgbaText(*button.contentTintColor));
    applyLook(w, v, std::move(css));
    return true;
  };
  return r;
}

ViewRenderer popUpButtonRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto* combo = new PopUpWidget(parent);
    // activated: the user's choice only, never the model's own selection.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, weak = v.weakSelf()](int index) {
      // Unlike a button's click, the choice is posted to the main queue and marked as pending
      // until the model has taken it.
      postInput(*combo, weak,
                [index](ui::View& view) { static_cast<ui::PopUpButton&>(view).userSelectItem(index); });
    });
    return combo;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* combo = dynamic_cast<PopUpWidget*>(&w);
    if (!combo) return false;
    auto& popup = static_cast<ui::PopUpButton&>(v);
    // Until the model has taken the user's choice it still reports the old selection, and copying
    // that would make the box jump back for a moment.
    if (!hasPendingInput(*combo)) {
      // The mark is cleared without being used, because titles and selection are compared with the
      // model on this path anyway.
      takeSettled(*combo);
      // Filling the list and selecting an item emit index change signals, which must not look like
      // news from the user.
      QSignalBlocker quiet(combo);
      if (combo->titles != popup.itemTitles()) {
        combo->clear();
        for (const auto& t : popup.itemTitles()) combo->addItem(qText(t));
        combo->titles = popup.itemTitles();
      }
      // Comes after the refill, because clear drops the selection and the first item added to an
      // empty list becomes the current one.
      if (combo->currentIndex() != popup.indexOfSelectedItem())
        combo->setCurrentIndex(popup.indexOfSelectedItem());
    }
    if (combo->isEnabled() != popup.isEnabled()) combo->setEnabled(popup.isEnabled());
    // The font goes first: arrowRoom measures the widget's font, so the padding below would
    // otherwise belong to the old size.
    applyFont(*combo, popup);
    // The text keeps clear of the arrow.
    applyLook(w, v,
              Css().set(QStringLiteral("padding-right"), QStringLiteral("%1px").arg(combo->arrowRoom())));
    return true;
  };
  return r;
}

}  // namespace desktop
