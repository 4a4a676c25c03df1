// The controls' renderers and the house style, drawn off screen.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <functional>
#include <map>
#include <string>

#include "app/controls/CToggleButton.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/style.h"
#include "platform/desktop/web_engine.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/popup.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/web_view.h"
#include "tests/desktop/changes_beneath.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

using desktop::Renderer;

// Every test here sees the house style as the program shows it; the application is put back after.
class ViewRenderersTest : public DesktopTest {
 protected:
  // The application's look is shared by the whole process, so it is read before houseStyle()
  // changes it. The style is kept by name and not by pointer, because the application owns its
  // style object and may delete it when another is set.
  void SetUp() override {
    DesktopTest::SetUp();
    auto* app = qApp;
    oldStyle_ = app->style()->name();
    oldPalette_ = app->palette();
    oldFont_ = app->font();
    desktop::houseStyle().applyTo(*app);
  }
  // Undoes SetUp in order: the style sheet goes first so that it no longer lies over the style,
  // and the palette and font follow the style, since setting a style can bring a palette of its
  // own.
  void TearDown() override {
    auto* app = qApp;
    app->setStyleSheet(QString());
    app->setStyle(oldStyle_);
    app->setPalette(oldPalette_);
    app->setFont(oldFont_);
    DesktopTest::TearDown();
  }

  // The result is null both when the renderer holds no widget for the view and when the widget is
  // of another class, so a test that goes on to use the pointer should assert it first.
  template <class W>
  W* widget(const ui::View& v) {
    return dynamic_cast<W*>(renderer.widgetFor(v));
  }
  // Rendering brings the widgets up to the model, and the grab then paints them anew into an
  // image. The tests index that image with window points, so they count on one pixel per point,
  // with y growing downwards from the top.
  QImage draw(ui::Window& w) { return renderer.render(w)->grab().toImage(); }

  // The bounding box of the pixels in `rect` unlike the colour at `reference` (empty when none).
  static QRect ink(const QImage& image, QRect rect, QPoint reference) {
    // The comparison with this pixel is exact, so the faint edges of smoothed text count as ink
    // too. The reference must therefore be a point where nothing is drawn.
    QRgb bg = image.pixel(reference);
    QRect box;
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops. Unlike pixels at (3, 4) and (6, 5) give a box at (3, 4) that is 4 wide and 2 high.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (image.pixel(x, y) != bg) box |= QRect(x, y, 1, 1);
    return box;
  }

  // One renderer serves a whole test and remembers which widget belongs to which view, which is
  // what lets the tests check that a later render keeps the same widget. As a member of the
  // fixture it outlives the windows and views local to a test body.
  Renderer renderer;

 private:
  QString oldStyle_;
  QPalette oldPalette_;
  QFont oldFont_;
};

// The roles here come from the identifiers: no font or colour is set on the views before the first
// drawing, so the sizes and the accent fill must come from the house style.
TEST_F(ViewRenderersTest, RoutineScreenHasABigTitleAQuietSubtitleAndOneMainButton) {
  auto window = shownWindow(ui::Rect(0, 0, 480, 270));
  window->backgroundColor = ui::Color::white();
  auto title = ui::TextField::label("Good morning");
  title->setIdentifier("lblTitle");
  title->setFrame(ui::Rect(20, 200, 440, 50));
  title->setAlignment(ui::TextAlignment::center);
  auto subtitle = ui::TextField::label("Drink a glass of water");
  subtitle->setIdentifier("lblSubTitle");
  subtitle->setFrame(ui::Rect(20, 150, 440, 40));
  subtitle->setAlignment(ui::TextAlignment::center);
  auto main = ui::Button::make("Start");
  main->setIdentifier("btnMain");
  main->setFrame(ui::Rect(140, 30, 200, 48));
  auto other = ui::Button::make("Later");
  other->setFrame(ui::Rect(10, 10, 80, 30));
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{title, subtitle, main, other})
    window->contentView()->addSubview(v);

  QImage image = draw(*window);
  // This point lies outside the four frames, so it shows the bare window.
  QPoint background(2, 2);
  // Qt's y = 270 - (minY + height).
  QRect titleInk = ink(image, QRect(0, 0, 480, 70), background);
  // The two bands are taller than the frames they hold, rows 0 to 69 and 75 to 124, so ink that
  // strayed a little out of a frame would be found and fail the contains checks below.
  QRect subtitleInk = ink(image, QRect(0, 75, 480, 50), background);
  ASSERT_FALSE(titleInk.isEmpty());
  ASSERT_FALSE(subtitleInk.isEmpty());
  // The title's frame starts at 270 - (200 + 50) = 20 and the subtitle's at 270 - (150 + 40) = 80.
  EXPECT_TRUE(QRect(20, 20, 440, 50).contains(titleInk));
  EXPECT_TRUE(QRect(20, 80, 440, 40).contains(subtitleInk));
  // Both texts have tall letters and a g that hangs below the line, so the heights of their ink
  // can stand for the sizes of their fonts.
  EXPECT_GT(titleInk.height(), subtitleInk.height() * 1.3);
  // Centred: about as much room on either side.
  EXPECT_NEAR(titleInk.left() - 20, 460 - titleInk.right(), 4);

  const desktop::Style& style = desktop::houseStyle();
  EXPECT_EQ(widget<QLabel>(*title)->font().pixelSize(), static_cast<int>(style.titleSize));
  EXPECT_EQ(widget<QPushButton>(*main)->property("quorvelRole").toString(), "main");
  // A property that was not set reads as an empty string as well, so this holds whether the
  // renderer leaves the role off or sets it empty.
  EXPECT_EQ(widget<QPushButton>(*other)->property("quorvelRole").toString(), "");
  // The main button is filled with the accent; the other is not.
  EXPECT_EQ(image.pixelColor(150, 200), style.accent);
  // This button covers x from 10 and y from 270 - (10 + 30) = 230, so the point is 4 in from its
  // left edge and 15 down, beside the centred title.
  EXPECT_NE(image.pixelColor(14, 245), style.accent);

  // The model's own font wins over the role.
  title->setFont(ui::Font::system(14));
  // The second render must carry the new font to the label that already exists. Its size of 14
  // replaces the title size checked above, although the identifier has not changed.
  renderer.render(*window);
  EXPECT_EQ(widget<QLabel>(*title)->font().pixelSize(), 14);
}

// A file is read in the format its name says, and by its contents when the name says another.
TEST_F(ViewRenderersTest, AnImageIsReadAsItsNameSaysElseByItsContents) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage square(12, 8, QImage::Format_ARGB32);
  square.fill(QColor(10, 200, 30));
  ASSERT_TRUE(square.save(dir.filePath("named.png"), "PNG"));
  // PNG bytes under a .gif name: a reader that trusted the name alone would fail on this file.
  ASSERT_TRUE(square.save(dir.filePath("misnamed.gif"), "PNG"));
  ASSERT_TRUE(
      QFile::copy(QStringLiteral(QUORVEL_RESOURCES_DIR "/mascot_breathe.gif"), dir.filePath("moving.gif")));
  struct Case {
    const char* file;
    QSize size;
    bool animated;
  };
  // The first two files hold the same 12 x 8 square and so must read alike. The size expected of
  // the moving one is taken from the resource itself, so the test does not depend on the picture's
  // dimensions.
  const Case cases[] = {
      {"named.png", QSize(12, 8), false},
      {"misnamed.gif", QSize(12, 8), false},
      {"moving.gif", QImageReader(QStringLiteral(QUORVEL_RESOURCES_DIR "/mascot_breathe.gif")).size(), true},
  };
  for (const Case& c : cases) {
    const QString file = dir.filePath(QString::fromLatin1(c.file));
    std::unique_ptr<QImageReader> reader = desktop::imageReader(file);
    // imageCount() can be 0 when the number of frames is not known, so the test asks for "not 1"
    // instead of "more than 1", and asks supportsAnimation() first to keep still formats out.
    EXPECT_EQ(reader->supportsAnimation() && reader->imageCount() != 1, c.animated) << c.file;
    QImage read = reader->read();
    EXPECT_FALSE(read.isNull()) << c.file << " " << reader->errorString().toStdString();
    EXPECT_EQ(read.size(), c.size) << c.file;
  }
  // A missing file still yields a reader that can be called. The failure shows as a null image
  // from read().
  EXPECT_TRUE(desktop::imageReader(dir.filePath("missing.png"))->read().isNull());
}

TEST_F(ViewRenderersTest, ATextFieldsOwnRoleWinsOverItsName) {
  auto window = shownWindow(ui::Rect(0, 0, 440, 100));
  auto named = ui::TextField::label("00:10");
  named->setIdentifier("lblSeconds");
  named->setFrame(ui::Rect(0, 0, 200, 50));
  auto timer = ui::TextField::label("00:10");
  timer->setIdentifier("lblSeconds");
  timer->setFrame(ui::Rect(220, 0, 200, 50));
  // Both labels share identifier, text and size, so this role is the one thing that can make their
  // fonts differ: the body size for the first, the title size for the second.
  timer->textRole = ui::TextRole::timer;
  window->contentView()->addSubview(named);
  window->contentView()->addSubview(timer);
  renderer.render(*window);
  const desktop::Style& style = desktop::houseStyle();
  EXPECT_EQ(widget<QLabel>(*named)->font().pixelSize(), static_cast<int>(style.bodySize));
  EXPECT_EQ(widget<QLabel>(*timer)->font().pixelSize(), static_cast<int>(style.titleSize));
}

TEST_F(ViewRenderersTest, ARoleFontShrinksToFitItsFrame) {
  auto window = shownWindow(ui::Rect(0, 0, 300, 100));
  auto title = ui::TextField::label("A rather long title for so narrow a frame");
  title->setIdentifier("lblTitle");
  title->setFrame(ui::Rect(0, 0, 160, 40));
  // With a single line allowed, the text cannot wrap to fit the 160 points, so the font has to
  // give way.
  title->maximumNumberOfLines = 1;
  window->contentView()->addSubview(title);
  renderer.render(*window);
  QLabel* label = widget<QLabel>(*title);
  ASSERT_NE(label, nullptr);
  EXPECT_LT(label->font().pixelSize(), static_cast<int>(desktop::houseStyle().titleSize));
  // The body size is the floor: the font may shrink from the title size down to this, however long
  // the text is.
  EXPECT_GE(label->font().pixelSize(), static_cast<int>(desktop::houseStyle().bodySize));
}

TEST_F(ViewRenderersTest, AttributedTextDrawsItsRunsAndInlineImagesAndNeverReadsTextAsMarkup) {
  auto window = shownWindow(ui::Rect(0, 0, 400, 100));
  window->backgroundColor = ui::Color::white();
  // Builds a label whose whole content is one inline image, so ink in its frame can come from
  // nothing else. Both frames have minY 60 and height 40, which puts them at rows 0 to 39 of the
  // drawn image.
  auto make = [&](const char* image, ui::Rect frame) {
    ui::AttributedString s;
    s.alignment = ui::TextAlignment::left;
    s.appendAttachment(ui::Image::named(image));
    auto label = ui::TextField::label("");
    label->setAttributedStringValue(s);
    label->setFrame(frame);
    window->contentView()->addSubview(label);
    return label;
  };
  auto shown = make("clock22", ui::Rect(0, 60, 200, 40));
  auto missing = make("no such image", ui::Rect(200, 60, 200, 40));
  auto text = ui::TextField::label("");
  ui::AttributedString s;
  // The text holds both a tag and an entity, to catch escaping that is left out as well as
  // escaping that handles the angle brackets alone.
  ui::TextRun red{"<b>&amp;</b> red"};
  red.foregroundColor = ui::Color::rgb255(255, 0, 0);
  red.font = ui::Font::boldSystem(20);
  s.append(red);
  text->setAttributedStringValue(s);
  text->setFrame(ui::Rect(0, 0, 400, 50));
  window->contentView()->addSubview(text);

  QImage image = draw(*window);
  // Row 45 lies in the gap between the image labels, which end at row 39, and the text label,
  // which starts at row 50.
  QPoint background(399, 45);
  QRect clock = ink(image, QRect(0, 0, 200, 40), background);
  EXPECT_GE(clock.width(), 15);  // the 22-point image, inline
  // An image that cannot be found leaves its place blank: no placeholder and no stray character is
  // drawn.
  EXPECT_TRUE(ink(image, QRect(200, 0, 200, 40), background).isEmpty());
  (void)shown;
  (void)missing;

  QLabel* label = widget<QLabel>(*text);
  ASSERT_NE(label, nullptr);
  // The ampersand of the typed entity is escaped in its turn, so &amp; becomes &amp;amp; and the
  // reader sees the five characters as they were typed.
  EXPECT_TRUE(label->text().contains("&lt;b&gt;&amp;amp;&lt;/b&gt;"));
  EXPECT_FALSE(label->text().contains("<b>"));
  // Counts pixels that are clearly red and ignores the paler edges of the letters. A run whose
  // colour was lost would leave the count near zero.
  int reds = 0;
  for (int y = 50; y < 100; ++y)
    for (int x = 0; x < 400; ++x) {
      QColor c = image.pixelColor(x, y);
      reds += c.red() > 200 && c.green() < 80 && c.blue() < 80;
    }
  EXPECT_GT(reds, 20);

  // Plain labels show markup-like text as it stands.
  auto plain = ui::TextField::label("<i>not italic</i>");
  window->contentView()->addSubview(plain);
  renderer.render(*window);
  EXPECT_EQ(widget<QLabel>(*plain)->textFormat(), Qt::PlainText);
}

// A control the user changes once, then the model changes from code.
struct ControlCase {
  const char* name;
  // The control's callback keeps a reference to the counter, so the counter must live for as long
  // as the control can still act.
  std::function<std::shared_ptr<ui::View>(int& actions)> make;
  // Acts on the widget as a user would and does not touch the model, while fromCode goes the other
  // way and changes the model without touching the widget.
  std::function<void(QWidget&)> user;
  std::function<std::string(ui::View&)> model;
  std::function<std::string(QWidget&)> shown;
  std::string afterUser;
  std::function<void(ui::View&)> fromCode;
  std::string afterCode;
};

std::string onOff(bool on) { return on ? "on" : "off"; }

// The callback adds to the caller's counter, so a test can tell one action from none or from two.
// Both button rows of the table and the radio test further down build their control here.
std::shared_ptr<ui::View> button(ui::ButtonKind kind, int& actions) {
  auto b = ui::Button::make("Remind me", kind);
  b->setAction([&actions](ui::Control&) { ++actions; });
  return b;
}

// The casts in these functions are unchecked. In each row the view built by make and the widget
// the renderer gives it must be of the types the other functions cast to, or the behaviour is
// undefined.
const ControlCase kControlCases[] = {
    {"checkBox", [](int& n) { return button(ui::ButtonKind::checkBox, n); },
     [](QWidget& w) { static_cast<QAbstractButton&>(w).click(); },
     [](ui::View& v) { return onOff(static_cast<ui::Button&>(v).isOn()); },
     [](QWidget& w) { return onOff(static_cast<QAbstractButton&>(w).isChecked()); }, "on",
     [](ui::View& v) { static_cast<ui::Button&>(v).setState(ui::ControlState::off); }, "off"},
    {"radio", [](int& n) { return button(ui::ButtonKind::radio, n); },
     [](QWidget& w) { static_cast<QAbstractButton&>(w).click(); },
     [](ui::View& v) { return onOff(static_cast<ui::Button&>(v).isOn()); },
     [](QWidget& w) { return onOff(static_cast<QAbstractButton&>(w).isChecked()); }, "on",
     [](ui::View& v) { static_cast<ui::Button&>(v).setState(ui::ControlState::off); }, "off"},
    {"popUp",
     [](int& n) {
       auto p = ui::PopUpButton::make({"Walk", "Read", "Stretch"});
       p->setAction([&n](ui::Control&) { ++n; });
       return std::static_pointer_cast<ui::View>(p);
     },
     [](QWidget& w) {
       auto& combo = static_cast<QComboBox&>(w);
       combo.setCurrentIndex(2);
       // Changing the index from code does not emit activated, which Qt keeps for a choice made by
       // the user, so the signal is sent by hand to complete the imitation.
       Q_EMIT combo.activated(2);
     },
     [](ui::View& v) { return static_cast<ui::PopUpButton&>(v).titleOfSelectedItem(); },
     [](QWidget& w) { return static_cast<QComboBox&>(w).currentText().toStdString(); }, "Stretch",
     [](ui::View& v) { static_cast<ui::PopUpButton&>(v).selectItem(0); }, "Walk"},
    {"textView",
     [](int& n) {
       auto t = ui::TextView::make("");
       // A text view is watched through its change callback here. The text goes in with a single
       // insertion, so it must count as one change and not one per letter.
       t->textDidChange = [&n](ui::TextView&) { ++n; };
       return std::static_pointer_cast<ui::View>(t);
     },
     [](QWidget& w) { static_cast<QPlainTextEdit&>(w).insertPlainText("my intention"); },
     [](ui::View& v) { return static_cast<ui::TextView&>(v).string(); },
     [](QWidget& w) { return static_cast<QPlainTextEdit&>(w).toPlainText().toStdString(); }, "my intention",
     [](ui::View& v) { static_cast<ui::TextView&>(v).setString("from code"); }, "from code"},
};

class ControlChangeTest : public ViewRenderersTest, public ::testing::WithParamInterface<ControlCase> {};

// Follows one control through both directions. The widget's change must survive a refresh and
// reach the model with one action, and the model's change must then reach the widget without
// firing another.
TEST_P(ControlChangeTest, UsersChangeReachesTheModelOnceAndTheModelsChangeComesBackWithoutEcho) {
  const ControlCase& c = GetParam();
  auto window = shownWindow();
  int actions = 0;
  auto view = c.make(actions);
  view->setFrame(ui::Rect(20, 20, 200, 60));
  window->contentView()->addSubview(view);
  renderer.render(*window);
  QWidget* w = renderer.widgetFor(*view);
  ASSERT_NE(w, nullptr);

  c.user(*w);
  // A refresh before the model took the change keeps what the user did.
  renderer.render(*window);
  EXPECT_EQ(c.shown(*w), c.afterUser);
  runMainQueue();
  EXPECT_EQ(c.model(*view), c.afterUser);
  // The refresh in between must neither swallow the action nor cause a second one.
  EXPECT_EQ(actions, 1);

  c.fromCode(*view);
  renderer.render(*window);
  EXPECT_EQ(c.shown(*w), c.afterCode);
  // Running the queue here gives a wrongly echoed change the chance to arrive. Without it the two
  // checks below could pass too early.
  runMainQueue();
  EXPECT_EQ(c.model(*view), c.afterCode);
  EXPECT_EQ(actions, 1);
  // w was fetched before the renders and used after them, so the renderer has to update a widget
  // in place and not replace it.
  EXPECT_EQ(renderer.widgetFor(*view), w);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Controls, ControlChangeTest, ::testing::ValuesIn(kControlCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ViewRenderersTest, ARadioTheModelRefusesToTurnOffStaysOn) {
  auto window = shownWindow();
  int actions = 0;
  auto radio = button(ui::ButtonKind::radio, actions);
  // The radio is on before it is first rendered, so the click below meets a button that is already
  // checked.
  static_cast<ui::Button&>(*radio).setState(ui::ControlState::on);
  window->contentView()->addSubview(radio);
  renderer.render(*window);
  auto* w = widget<QRadioButton>(*radio);
  ASSERT_NE(w, nullptr);
  w->click();  // Qt would turn it off; a radio only turns on
  EXPECT_TRUE(w->isChecked());
  // The click still counts as an action although the state did not change. The main queue is not
  // run here, so the action is expected by the time click() returns.
  EXPECT_EQ(actions, 1);
}

class RefusingPaste : public ui::TextView {
 public:
  // The base class is not called, so nothing is inserted, and the count proves that the widget's
  // paste came to the model at all.
  void paste(void*) override { ++refused; }
  int refused = 0;
};

TEST_F(ViewRenderersTest, APasteIsTheModelsToAllowOrRefuse) {
  auto window = shownWindow();
  auto plain = ui::TextView::make("ab");
  auto refusing = std::make_shared<RefusingPaste>();
  refusing->setString("ab");
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{plain, refusing}) {
    v->setFrame(ui::Rect(0, 0, 200, 60));
    window->contentView()->addSubview(v);
  }
  renderer.render(*window);
  // Both editors paste from this one clipboard text, so the difference in their results comes from
  // the models.
  QApplication::clipboard()->setText("XY");
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{plain, refusing}) {
    auto* editor = widget<QPlainTextEdit>(*v);
    ASSERT_NE(editor, nullptr);
    QTextCursor cursor = editor->textCursor();
    // Position 1 is between the two letters, so an accepted paste gives "aXYb". Text put at the
    // start or the end would show that the cursor had been lost on the way.
    cursor.setPosition(1);
    editor->setTextCursor(cursor);
    editor->paste();
  }
  runMainQueue();
  // The queue runs before the render so that the widgets are compared once the models have
  // settled: the refusing editor must show "ab", the same as its model.
  renderer.render(*window);
  EXPECT_EQ(plain->string(), "aXYb");
  EXPECT_EQ(widget<QPlainTextEdit>(*plain)->toPlainText(), "aXYb");
  EXPECT_EQ(refusing->string(), "ab");
  EXPECT_EQ(refusing->refused, 1);
  EXPECT_EQ(widget<QPlainTextEdit>(*refusing)->toPlainText(), "ab");
}

TEST_F(ViewRenderersTest, ReturnInAFieldEndsEditingOnce) {
  auto window = shownWindow();
  auto field = ui::TextField::field("name");
  int ended = 0, actions = 0;
  field->onEndEditing = [&](ui::TextField&) { ++ended; };
  field->setAction([&](ui::Control&) { ++actions; });
  window->contentView()->addSubview(field);
  renderer.render(*window);
  auto* edit = widget<QLineEdit>(*field);
  ASSERT_NE(edit, nullptr);
  // For one Return, a QLineEdit emits both returnPressed and editingFinished. A renderer that
  // listened to both without care would end the editing twice, which is what the two counters
  // would show.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(edit, &press);
  runMainQueue();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(actions, 1);
}

TEST_F(ViewRenderersTest, KeyboardFocusFollowsTheModelsFirstResponderAndTheUsers) {
  auto window = shownWindow();
  auto name = ui::TextField::field("name");
  name->setFrame(ui::Rect(10, 200, 200, 24));
  auto other = ui::TextField::field("other");
  other->setFrame(ui::Rect(10, 150, 200, 24));
  window->contentView()->addSubview(name);
  window->contentView()->addSubview(other);
  QWidget* top = renderer.render(*window);

  // Selecting the text in the model has to make the field first responder as well, since the next
  // render is expected to bring over both the focus and the selection.
  name->selectText();
  renderer.render(*window);
  auto* nameEdit = widget<QLineEdit>(*name);
  // The window's own focusWidget() is asked because it remembers the focus inside the window even
  // while the window is not the active one.
  EXPECT_EQ(top->focusWidget(), nameEdit);
  EXPECT_EQ(nameEdit->selectedText(), "name");

  // The user moves into the other field: the model hears of it, and a refresh keeps it there.
  auto* otherEdit = widget<QLineEdit>(*other);
  otherEdit->setFocus(Qt::MouseFocusReason);
  // In a window that is not active, setFocus() records the focus widget but delivers no FocusIn
  // event, so the event is sent by hand.
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(otherEdit, &in);
  runMainQueue();
  EXPECT_EQ(window->firstResponder(), other.get());
  renderer.render(*window);
  // The model took the other field as first responder when the queue ran. Had it still held the
  // old one, this render would have pulled the focus back to the name field.
  EXPECT_EQ(top->focusWidget(), otherEdit);
}

class Rows : public ui::TableViewDataSource {
 public:
  std::vector<std::string> titles{"Stretch", "Water", "Walk"};
  int changes = 0;
  int numberOfRows(ui::TableView&) override { return static_cast<int>(titles.size()); }
  // The label is both kept in textField, through which the test finds it again, and added as a
  // subview, which is what gets it rendered. The row indexes titles directly, so it must be from 0
  // to numberOfRows() - 1.
  std::shared_ptr<ui::View> viewFor(ui::TableView&, int row) override {
    auto cell = std::make_shared<ui::TableCellView>();
    cell->textField = ui::TextField::label(titles[static_cast<size_t>(row)]);
    cell->textField->setFrame(ui::Rect(4, 2, 120, 20));
    cell->addSubview(cell->textField);
    return cell;
  }
  void selectionDidChange(ui::TableView&) override { ++changes; }
};

TEST_F(ViewRenderersTest, TableShowsItsRowsAndAClickOnARowSelectsIt) {
  auto window = shownWindow(ui::Rect(0, 0, 300, 100));
  window->backgroundColor = ui::Color::white();
  Rows rows;
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 300, 0));
  table->setDataSource(&rows);
  window->contentView()->addSubview(table);
  table->reloadData();  // three rows of 24: the table is 72 high, at the bottom of the window
  QWidget* top = renderer.render(*window);
  for (int row = 0; row < 3; ++row) {
    auto cell = std::static_pointer_cast<ui::TableCellView>(table->viewAtRow(row));
    auto* label = widget<QLabel>(*cell->textField);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), rows.titles[static_cast<size_t>(row)]);
    EXPECT_TRUE(label->isVisibleTo(top));
  }

  // A press on the second row's text, which passes it on to the table.
  auto second = std::static_pointer_cast<ui::TableCellView>(table->viewAtRow(1));
  QWidget* text = renderer.widgetFor(*second->textField);
  QPointF at(10, 10);
  // The event goes to the label and not to the table, with the position in the label's own
  // coordinates. The row is selected only if the press travels on from the text.
  QMouseEvent press(QEvent::MouseButtonPress, at, text->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(text, &press);
  EXPECT_EQ(table->selectedRow(), -1);  // on the main queue
  runMainQueue();
  EXPECT_EQ(table->selectedRow(), 1);
  // One press makes one notification, even though it passed through the label and waited on the
  // queue.
  EXPECT_EQ(rows.changes, 1);

  // The selected row is marked; the others are not. Table top is at 100 - 72 = 28.
  QImage image = draw(*window);
  // The three points are the middles of the rows: 28 + 12 = 40, then 64 and 88. At x = 290 they
  // are well to the right of the labels, which end at 124, so they show the rows' backgrounds
  // alone.
  EXPECT_NE(image.pixel(290, 28 + 24 + 12), image.pixel(290, 28 + 12));
  EXPECT_EQ(image.pixel(290, 28 + 12), image.pixel(290, 28 + 48 + 12));
}

TEST_F(ViewRenderersTest, AWebViewWhoseEngineCannotStartIsAQuietPanelNamingTheAddress) {
  // No program can be started from this path, so the web view has to fall back to its panel.
  desktop::useWebHelper("/nonexistent/quorvel-web");
  auto window = shownWindow(ui::Rect(0, 0, 400, 200));
  auto web = ui::WebView::make(ui::Rect(0, 0, 400, 200));
  window->contentView()->addSubview(web);
  // The address carries tags so that a panel reading it as rich text would show something other
  // than what was loaded.
  web->load("https://example.com/<b>watch</b>");
  QImage image = draw(*window);
  QWidget* shown = renderer.widgetFor(*web);
  ASSERT_NE(shown, nullptr);
  auto* panel = shown->findChild<QLabel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->textFormat(), Qt::PlainText);
  EXPECT_EQ(panel->text(), "https://example.com/<b>watch</b>");
  EXPECT_EQ(image.pixelColor(30, 30), desktop::houseStyle().webPanel);
  EXPECT_EQ(web->engine(), nullptr);

  // The blank page has no address worth naming, so the panel goes empty. It is read through the
  // pointer fetched earlier, so the label has to be kept and not rebuilt.
  web->load(ui::kBlankPageAddress);
  renderer.render(*window);
  EXPECT_EQ(panel->text(), "");
  EXPECT_EQ(renderer.widgetFor(*web), shown);
  desktop::useWebHelper("");
}

// Draws a solid 20 x 10 image into files the image views show.
class ImageFiles {
 public:
  ImageFiles() {
    QImage solid(20, 10, QImage::Format_ARGB32);
    solid.fill(Qt::red);
    path = dir.filePath("solid.png").toStdString();
    solid.save(QString::fromStdString(path));
  }
  // The directory is deleted with this object, so the object must outlive the drawing of any view
  // that loads the file.
  QTemporaryDir dir;
  std::string path;
};

struct ScalingCase {
  int scaling;
  QSize view;
  // The size of the ink expected inside the view's frame, so for an image larger than its view it
  // is the size after clipping.
  QSize drawn;
};

class ImageScalingTest : public ViewRenderersTest, public ::testing::WithParamInterface<ScalingCase> {};

TEST_P(ImageScalingTest, ImagesAreScaledAsTheModelSaysAndCentred) {
  const ScalingCase& c = GetParam();
  ImageFiles files;
  auto window = shownWindow(ui::Rect(0, 0, 200, 200));
  window->backgroundColor = ui::Color::white();
  auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, c.view.width(), c.view.height()));
  view->setImage(ui::Image::file(files.path));
  view->imageScaling = c.scaling;
  window->contentView()->addSubview(view);
  QImage image = draw(*window);
  // The view sits in the bottom left corner, so a 100 x 80 view covers rows 120 to 199. The
  // reference point at the top right is outside the view in each case.
  QRect frame(0, 200 - c.view.height(), c.view.width(), c.view.height());
  QRect drawn = ink(image, frame, QPoint(199, 0));
  EXPECT_EQ(drawn.size(), c.drawn);
  // Also fixes where an odd row goes. In the 10 x 10 view the rows are 190 to 199 with their
  // centre at 194, so an image 5 high must cover 192 to 196, leaving two rows above and three
  // below.
  EXPECT_EQ(drawn.center(), frame.center());
}

// The expected sizes follow from the 20 x 10 picture. Mode 3 takes the smaller of 100 / 20 = 5 and
// 80 / 10 = 8, giving 100 x 50, and mode 0 in the small view takes 10 / 20, giving 10 x 5.
INSTANTIATE_TEST_SUITE_P(Modes, ImageScalingTest,
                         ::testing::Values(ScalingCase{0, QSize(100, 80), QSize(20, 10)},  // only down
                                           ScalingCase{0, QSize(10, 10), QSize(10, 5)},
                                           ScalingCase{1, QSize(100, 80), QSize(100, 80)},  // fills
                                           ScalingCase{2, QSize(100, 80), QSize(20, 10)},   // never
                                           ScalingCase{2, QSize(10, 10), QSize(10, 10)},    // clipped
                                           ScalingCase{3, QSize(100, 80), QSize(100, 50)}));

TEST_F(ViewRenderersTest, AnimatedImagesPlayOnlyWhileOnAndShown) {
  auto window = shownWindow();
  auto gif = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 60, 60));
  gif->setImage(ui::Image::named("Yawn_small", true));
  window->contentView()->addSubview(gif);
  renderer.render(*window);
  QMovie* movie = renderer.widgetFor(*gif)->findChild<QMovie*>();
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->isValid());
  // The movie is loaded at the first render but waits until the model turns the animation on.
  EXPECT_NE(movie->state(), QMovie::Running);

  gif->setAnimates(true);
  renderer.render(*window);
  EXPECT_EQ(movie->state(), QMovie::Running);
  gif->setHidden(true);
  renderer.render(*window);
  EXPECT_NE(movie->state(), QMovie::Running);
  // Hiding stops the movie and keeps the object, so showing the view again need not read the file
  // anew.
  EXPECT_EQ(renderer.widgetFor(*gif)->findChild<QMovie*>(), movie);  // not loaded again
}

// Where each paint of a window's widgets reached, in the window's coordinates.
class PaintedAreas : public QObject {
 public:
  // Installed on the application, the filter sees the events of every widget without being
  // attached to each one, including widgets made later. The destructor takes it off, so the
  // recording lasts as long as the scope.
  explicit PaintedAreas(QWidget& top) : top_(top) { qApp->installEventFilter(this); }
  ~PaintedAreas() override { qApp->removeEventFilter(this); }
  PaintedAreas(const PaintedAreas&) = delete;
  PaintedAreas& operator=(const PaintedAreas&) = delete;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && w && w->window() == &top_) ++counts_[w];
    // The region is in the widget's own coordinates and is moved into the window's. A region in
    // several pieces is recorded as the one rectangle around them, which may be larger than what
    // was painted.
    if (event->type() == QEvent::Paint && w && w->window() == &top_)
      areas.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect().translated(
          w->mapTo(&top_, QPoint(0, 0))));
    // Returning false lets the event go on to the widget, so watching does not change what is
    // painted.
    return false;
  }
  std::vector<QRect> areas;
  // How many paint events each widget had.
  int by(const QWidget& w) const {
    auto it = counts_.find(&w);
    return it == counts_.end() ? 0 : it->second;
  }
  // The window's widgets other than `alone` that had a paint event, the window among them.
  std::vector<const QWidget*> besides(const QWidget& alone) const {
    std::vector<const QWidget*> others;
    for (const QWidget* w : top_.findChildren<QWidget*>())
      if (w != &alone && by(*w) > 0) others.push_back(w);
    // findChildren() does not include the widget it is called on, so the window itself is checked
    // separately.
    if (by(top_) > 0) others.push_back(&top_);
    return others;
  }

 private:
  QWidget& top_;
  // The keys are compared as addresses and not followed.
  std::map<const QObject*, int> counts_;
};

TEST_F(ViewRenderersTest, AnAnimationsNextFrameRepaintsOnlyWhereTheImageShows) {
  auto window = shownWindow(ui::Rect(0, 0, 400, 300));
  window->backgroundColor = ui::Color::white();
  auto title = ui::TextField::label("Walk around");
  title->setFrame(ui::Rect(20, 250, 360, 40));
  window->contentView()->addSubview(title);
  // A 96-point square drawn at 200 in a wider view: scaled, centred, the view's sides left bare.
  auto gif = std::make_shared<ui::ImageView>(ui::Rect(50, 20, 300, 200));
  gif->setImage(ui::Image::named("mascot_walk", true));
  gif->imageScaling = 3;
  window->contentView()->addSubview(gif);
  QWidget* top = renderer.render(*window);
  QWidget* shown = renderer.widgetFor(*gif);
  QMovie* movie = shown->findChild<QMovie*>();
  ASSERT_NE(movie, nullptr);
  // With a single frame there would be no next one to show, and the checks in the loop would mean
  // nothing.
  ASSERT_GT(movie->frameCount(), 1);
  // The window's first paint is let through now, so that it is not counted as part of a frame.
  QCoreApplication::processEvents();
  // The image is 200 wide in a view of 300, so it starts (300 - 200) / 2 = 50 in from the view's
  // left edge and fills its height.
  const QRect image(shown->mapTo(top, QPoint(50, 0)), QSize(200, 200));

  // What the window's backing store holds: what a paint left, not a fresh rendering.
  auto onScreen = [top] { return top->screen()->grabWindow(top->winId()).toImage(); };
  // Twice round the loop: the first paints each frame's scaled copy in full, the second only
  // where it differs from the frame before; the screen shows the same.
  std::map<int, QImage> firstRound;
  for (int i = 0; i < 2 * movie->frameCount(); ++i) {
    SCOPED_TRACE(i);
    const QImage before = onScreen();
    PaintedAreas painted(*top);
    // The animation was not turned on in the model, so the frames advance by this call and not by
    // a timer, and each pass of the loop sees exactly one.
    ASSERT_TRUE(movie->jumpToNextFrame());
    QCoreApplication::processEvents();
    for (const QRect& area : painted.areas)
      EXPECT_TRUE(image.contains(area))
          << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    const QImage after = onScreen();
    const int frame = movie->currentFrameNumber();
    if (i < movie->frameCount()) {
      EXPECT_NE(after.copy(image), before.copy(image)) << "the new frame does not show";
      // The first round visits each frame once, so the second finds a picture stored under every
      // number it compares.
      firstRound[frame] = after.copy(image);
    } else {
      EXPECT_EQ(after.copy(image), firstRound[frame]);
    }
    // Nothing outside the image changed.
    QImage outside = after, outsideBefore = before;
    // The image's area is blacked out in copies of both pictures, which leaves the rest to be
    // compared in one step. Painting detaches the copies, so the originals stay as they were.
    for (QImage* picture : {&outside, &outsideBefore}) {
      QPainter blank(picture);
      blank.fillRect(image, Qt::black);
    }
    EXPECT_EQ(outside, outsideBefore);
  }
}

// A moving image over its window's backgrounds paints opaquely over what it keeps of them: a frame
// repaints its own widget alone, and what the screen shows is what a full paint of the window
// draws, whatever changed beneath it between frames.
TEST_F(ViewRenderersTest, AMovingImageRepaintsItselfAloneAndShowsWhatLiesBeneathItNow) {
  for (const ChangeBeneath& c : kChangesBeneath) {
    SCOPED_TRACE(c.name);
    auto window = shownWindow(ui::Rect(0, 0, 400, 300));
    Beneath scene = cardIn(*window);
    auto gif = walkingMascotOn(*scene.card);
    QWidget* top = renderer.render(*window);
    QWidget* shown = renderer.widgetFor(*gif);
    QMovie* movie = shown->findChild<QMovie*>();
    ASSERT_NE(movie, nullptr);
    QCoreApplication::processEvents();
    // The second call picks up what the first may have left posted, so that a late repaint is not
    // charged to the first frame watched below.
    QCoreApplication::processEvents();
    auto onScreen = [top] { return top->screen()->grabWindow(top->winId()).toImage(); };
    // The window as widgets made afresh draw it, at the same frame.
    auto freshPaint = [&] {
      // A separate renderer builds its own widgets for the same model, so nothing kept from
      // earlier paints can reach this picture. Its movie starts on its own and has to be moved to
      // the frame now on the screen.
      Renderer again;
      QWidget* other = again.render(*window);
      again.widgetFor(*gif)->findChild<QMovie*>()->jumpToFrame(movie->currentFrameNumber());
      return other->grab().toImage();
    };

    // Once shown, a frame paints the image's widget and nothing else.
    for (int i = 0; i < 3; ++i) {
      PaintedAreas painted(*top);
      ASSERT_TRUE(movie->jumpToNextFrame());
      QCoreApplication::processEvents();
      // Without this check, a frame that painted nothing would pass the test that no other widget
      // was painted.
      EXPECT_FALSE(painted.areas.empty()) << "the frame was not painted";
      for (const QWidget* w : painted.besides(*shown))
        ADD_FAILURE() << "frame " << i << " painted a " << w->metaObject()->className();
    }

    // Changes the scene after the image has painted itself several times, when any background it
    // has kept is out of date.
    c.change(*window, scene);
    renderer.render(*window);
    QCoreApplication::processEvents();
    // One step more than there are frames, so that every frame is compared over the changed scene
    // and the one after the loop closes is as well.
    for (int i = 0; i < movie->frameCount() + 1; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(movie->jumpToNextFrame());
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      if (onScreen() != freshPaint()) {
        ADD_FAILURE() << "the screen shows what no longer lies beneath the image";
        // One mismatch is enough for this change. The loop over the changes goes on with the next
        // one.
        break;
      }
    }
  }
}

// A label's new text (a count-down's second) repaints the label alone, and what the screen shows
// is what a full paint of the window draws, whatever changed beneath it between texts.
TEST_F(ViewRenderersTest, ALabelsNewTextRepaintsItselfAloneAndShowsWhatLiesBeneathItNow) {
  for (const ChangeBeneath& c : kChangesBeneath) {
    SCOPED_TRACE(c.name);
    auto window = shownWindow(ui::Rect(0, 0, 400, 300));
    Beneath scene = cardIn(*window);
    auto digits = ui::TextField::label("29:59");
    digits->setFrame(ui::Rect(40, 80, 200, 40));  // over the view beneath
    scene.card->addSubview(digits);
    QWidget* top = renderer.render(*window);
    QWidget* shown = renderer.widgetFor(*digits);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    int second = 59;
    // Lowers the number first, so the first call shows "29:58". A full pass makes 1 + 3 + 3 = 7
    // calls and ends at "29:52". Far more calls would fall below 10, where the text loses a digit
    // and with it its width.
    auto tick = [&] {
      digits->setStringValue("29:" + std::to_string(--second));
      renderer.render(*window);
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    };
    auto onScreen = [top] { return top->screen()->grabWindow(top->winId()).toImage(); };
    auto freshPaint = [&] {
      Renderer again;
      return again.render(*window)->grab().toImage();
    };

    tick();  // a text that changes while it shows: from its next change on, the label alone
    for (int i = 0; i < 3; ++i) {
      PaintedAreas painted(*top);
      tick();
      // This side makes sure the label did repaint, while the loop below makes sure nothing else
      // did.
      EXPECT_GE(painted.by(*shown), 1) << "the new text was not painted";
      for (const QWidget* w : painted.besides(*shown))
        ADD_FAILURE() << "second " << i << " painted a " << w->metaObject()->className();
    }

    c.change(*window, scene);
    // The changed scene is rendered before the next text, so the label meets its new surroundings
    // once without a change of its own.
    renderer.render(*window);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      tick();
      if (onScreen() != freshPaint()) {
        ADD_FAILURE() << "the screen shows what no longer lies beneath the label";
        break;
      }
    }
  }
}

// The last three fields tell how the button is expected to be drawn: with the push button's own
// text, with its own icon, or with a label placed inside it that carries the content.
struct ButtonLookCase {
  const char* name;
  ui::ImagePosition position;
  bool attributed;
  bool expectText;
  bool expectIcon;
  bool expectContentLabel;
};

class ButtonLookTest : public ViewRenderersTest, public ::testing::WithParamInterface<ButtonLookCase> {};

TEST_P(ButtonLookTest, TitleAndImageAreShownWhereTheModelPutsThem) {
  const ButtonLookCase& c = GetParam();
  auto window = shownWindow();
  auto b = ui::Button::make("Settings");
  b->setFrame(ui::Rect(10, 10, 160, 40));
  b->setImage(ui::Image::named("clock22"));
  b->setImagePosition(c.position);
  if (c.attributed) {
    // The angle brackets in the title must come out escaped, because the label inside the button
    // shows rich text.
    ui::TextRun run{"Settings <now>"};
    run.underline = true;
    ui::AttributedString s;
    s.append(run);
    b->setAttributedTitle(s);
  }
  window->contentView()->addSubview(b);
  renderer.render(*window);
  auto* push = widget<QPushButton>(*b);
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(!push->text().isEmpty(), c.expectText);
  EXPECT_EQ(!push->icon().isNull(), c.expectIcon);
  auto* content = push->findChild<QLabel*>();
  EXPECT_EQ(content != nullptr, c.expectContentLabel);
  if (content && c.attributed) {
    EXPECT_TRUE(content->text().contains("Settings &lt;now&gt;"));
    EXPECT_TRUE(content->text().contains("underline"));
  }

  // Goes back from whichever look the case had to a plain title on the same widget, so nothing of
  // the earlier look may stay behind.
  b->setImagePosition(ui::ImagePosition::noImage);
  b->setTitle("Plain");
  renderer.render(*window);
  EXPECT_EQ(push->text(), "Plain");
  EXPECT_TRUE(push->icon().isNull());
  // A label that was merely scheduled for deletion would still be found here, so it has to be gone
  // by the time render() returns.
  EXPECT_EQ(push->findChild<QLabel*>(), nullptr);
}

// QPushButton draws plain text with its icon beside it. An image above the title and a title with
// styled runs are beyond that, so those two cases expect the label inside.
INSTANTIATE_TEST_SUITE_P(
    Positions, ButtonLookTest,
    ::testing::Values(ButtonLookCase{"noImage", ui::ImagePosition::noImage, false, true, false, false},
                      ButtonLookCase{"imageLeft", ui::ImagePosition::imageLeft, false, true, true, false},
                      ButtonLookCase{"imageOnly", ui::ImagePosition::imageOnly, false, false, true, false},
                      ButtonLookCase{"imageAbove", ui::ImagePosition::imageAbove, false, false, false, true},
                      ButtonLookCase{"attributed", ui::ImagePosition::noImage, true, false, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ViewRenderersTest, LayerShadowBorderAndRadiusAreDrawn) {
  auto window = shownWindow(ui::Rect(0, 0, 200, 200));
  window->backgroundColor = ui::Color::white();
  // The card is centred in the window, so its edges are at 50 and 150 whichever way y grows.
  auto card = ui::View::make(ui::Rect(50, 50, 100, 100));
  card->setBackgroundColor(ui::Color::rgb255(0, 0, 255));
  card->layer()->cornerRadius = 20;
  card->layer()->borderWidth = 4;
  card->layer()->borderColor = ui::Color::rgb255(0, 255, 0);
  card->layer()->shadowOpacity = 0.4;
  card->layer()->shadowOffset = ui::Size{0, -2};
  window->contentView()->addSubview(card);

  QImage image = draw(*window);
  EXPECT_EQ(image.pixelColor(100, 100), QColor(0, 0, 255));
  // The border is 4 wide and covers rows 50 to 53 here, so row 51 is inside it.
  EXPECT_EQ(image.pixelColor(100, 51), QColor(0, 255, 0));  // border at the top edge
  // The rounded corner leaves the square's corner undrawn.
  EXPECT_NE(image.pixelColor(51, 51), QColor(0, 0, 255));
  // The corner's circle has its centre at (70, 70) and a radius of 20, and (51, 51) is about 27
  // away, so it is outside the shape. The test asks for "not the card's colours" and not for
  // white, because the shadow may tint this pixel.
  EXPECT_NE(image.pixelColor(51, 51), QColor(0, 255, 0));
  auto* shadow = dynamic_cast<QGraphicsDropShadowEffect*>(renderer.widgetFor(*card)->graphicsEffect());
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->offset(), QPointF(0, 2));  // the model's y grows upwards

  card->layer()->shadowOpacity = 0;
  renderer.render(*window);
  // With no opacity the effect is removed, not just made invisible.
  EXPECT_EQ(renderer.widgetFor(*card)->graphicsEffect(), nullptr);
}

// Counts the restyles and refonts of rendered widgets.
class ChangeCounter : public QObject {
 public:
  // Notes each event under its widget and lets it pass, so a widget that is restyled twice appears
  // twice.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::LayoutDirectionChange)
      changed.push_back(watched);
    return false;
  }
  std::vector<QObject*> changed;
};

TEST_F(ViewRenderersTest, ARefreshWithoutModelChangesRestylesNothing) {
  ImageFiles files;
  auto window = shownWindow(ui::Rect(0, 0, 480, 270));
  auto label = ui::TextField::label("Title");
  label->setIdentifier("lblTitle");
  label->setFrame(ui::Rect(0, 200, 300, 50));
  auto field = ui::TextField::field("typed");
  ui::AttributedString rich;
  rich.append(ui::TextRun{"styled"}).appendAttachment(ui::Image::named("clock22"));
  auto richLabel = ui::TextField::label("");
  richLabel->setAttributedStringValue(rich);
  auto main = ui::Button::make("Start");
  main->setIdentifier("btnMain");
  main->setFrame(ui::Rect(0, 0, 200, 48));
  auto check = ui::Button::make("Check", ui::ButtonKind::checkBox);
  auto popup = ui::PopUpButton::make({"a", "b"});
  auto text = ui::TextView::make("words");
  auto image = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 20, 20));
  image->setImage(ui::Image::file(files.path));
  auto web = ui::WebView::make(ui::Rect(0, 0, 100, 50));
  web->load("https://example.com");
  auto box = std::make_shared<ui::Box>(ui::Rect(0, 0, 10, 10));
  box->setFillColor(ui::Color::red());
  auto layered = ui::View::make(ui::Rect(0, 0, 10, 10));
  layered->setBackgroundColor(ui::Color::white());
  layered->layer()->shadowOpacity = 0.5;
  // One view of each kind that gets styled, since each renderer has to notice for itself that
  // nothing has changed.
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{label, field, richLabel, main, check, popup,
                                                              text, image, web, box, layered})
    window->contentView()->addSubview(v);
  renderer.render(*window);
  // The first render makes the widgets and the second lets them settle, so the one that is counted
  // starts from a steady state.
  renderer.render(*window);

  ChangeCounter counter;
  qApp->installEventFilter(&counter);
  renderer.render(*window);
  EXPECT_TRUE(counter.changed.empty());

  label->textColor = ui::Color::red();
  renderer.render(*window);
  // Taken off before the assertion, which can leave the test early.
  qApp->removeEventFilter(&counter);
  ASSERT_FALSE(counter.changed.empty());
  // A change to one label must not spread to its neighbours. The assertion above keeps this loop
  // from passing on an empty list.
  for (QObject* o : counter.changed) EXPECT_EQ(o, renderer.widgetFor(*label));
}

TEST_F(ViewRenderersTest, ASwitchIsOnePaintedWidgetThatEasesItsKnobAcrossInTheHouseColours) {
  auto window = shownWindow(ui::Rect(0, 0, 120, 60));
  auto toggle = app::CToggleButton::make();
  toggle->setFrameOrigin({40, 20});  // Qt: x 40...74, y 24...40
  window->contentView()->addSubview(toggle);
  const desktop::Style& style = desktop::houseStyle();
  // Allows a difference of up to 11 in each channel, since smoothed edges do not hit a style
  // colour exactly.
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
  };
  // All three points follow from the 34 x 16 track. The knob points are 8 in from either end at
  // mid height, 24 + 8 = 32, and the last is at the middle of the top outline, just inside the
  // edge.
  const QPoint offKnob(48, 32), onKnob(66, 32), topEdge(57, 25);

  QImage off = draw(*window);
  // This local name hides the fixture's widget() template for the rest of the test.
  auto* widget = renderer.widgetFor(*toggle);
  ASSERT_TRUE(widget);
  EXPECT_TRUE(widget->findChildren<QWidget*>().isEmpty());  // the track and the knob are painted
  // The model has a view for the knob, but the renderer gives it no widget.
  EXPECT_EQ(renderer.widgetFor(toggle->knobView()), nullptr);
  EXPECT_TRUE(near(off.pixelColor(topEdge), style.controlBorder))
      << off.pixelColor(topEdge).name().toStdString();
  EXPECT_TRUE(near(off.pixelColor(onKnob), style.controlBackground));
  EXPECT_TRUE(near(off.pixelColor(offKnob), Qt::white));

  toggle->setIsOn(true);  // the model is there at once; the widget starts where it was
  QImage start = draw(*window);
  // The render that learns of the change must not jump: its first picture equals the old one to
  // the pixel.
  EXPECT_EQ(start, off);
  auto* animation = widget->findChild<QVariantAnimation*>();
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->duration(), 300);
  // Setting the time by hand takes the clock out of the test, so the halfway picture does not
  // depend on how fast the machine is.
  animation->setCurrentTime(150);
  QImage halfway = widget->window()->grab().toImage();
  // Halfway the outline is turning from the border grey to the accent.
  EXPECT_FALSE(near(halfway.pixelColor(topEdge), style.controlBorder));
  EXPECT_FALSE(near(halfway.pixelColor(topEdge), style.accent));
  EXPECT_NE(halfway, off);
  animation->setCurrentTime(300);
  QImage on = widget->window()->grab().toImage();
  // The two knob points have changed places: the left one now shows the track's accent and the
  // right one the white knob.
  EXPECT_TRUE(near(on.pixelColor(offKnob), style.accent)) << on.pixelColor(offKnob).name().toStdString();
  EXPECT_TRUE(near(on.pixelColor(onKnob), Qt::white));
  EXPECT_TRUE(near(on.pixelColor(topEdge), style.accent));
}

}  // namespace
}  // namespace desktoptest
