/*
 * Checks that a renderer turns a model window into Qt widgets that match it in place, pixels, text
 * and focus. A test builds a window and its views, calls render() or renderAll(), then looks at
 * the widgets through widgetFor() or at a grabbed image; changing the model and rendering again
 * shows what is updated in place, dropped or built anew. Input goes the other way: a button's
 * click acts on the model at once, while edits and a window's close wait for the main queue. The
 * model measures y from the bottom and Qt from the top, so an expected row is the parent's height
 * less the view's upper edge.
 */
#include "platform/desktop/renderer.h"

#include <QAbstractButton>
#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QScreen>
#include <chrono>
#include <vector>

#include "platform/desktop/style.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/menu.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

using desktop::Renderer;

class RendererTest : public DesktopTest {
 protected:
  // Each test has its own renderer, so widgets made in one are not found in another.
  Renderer renderer;
};

TEST_F(RendererTest, FramesTurnBottomLeftIntoTopLeft) {
  auto window = shownWindow(ui::Rect(100, 100, 400, 300));
  auto outer = ui::View::make(ui::Rect(10, 20, 200, 100));
  auto inner = ui::View::make(ui::Rect(5, 10, 50, 30));
  outer->addSubview(inner);
  window->contentView()->addSubview(outer);

  QWidget* top = renderer.render(*window);
  // On a 1080-high screen the window's top edge is 1080 - (100 + 300) from the top.
  EXPECT_EQ(top->geometry(), QRect(100, 680, 400, 300));
  EXPECT_TRUE(top->isVisible());
  // Each y is taken from the direct parent's height: outer gives 300 - (20 + 100) = 180 in the
  // window, inner gives 100 - (10 + 30) = 60 in outer.
  EXPECT_EQ(renderer.widgetFor(*outer)->geometry(), QRect(10, 300 - 120, 200, 100));
  EXPECT_EQ(renderer.widgetFor(*inner)->geometry(), QRect(5, 100 - 40, 50, 30));
  EXPECT_EQ(renderer.widgetFor(*inner)->parentWidget(), renderer.widgetFor(*outer));

  // At the origin outer's top is 300 - (0 + 100) = 200. Inner has not moved within outer, so its
  // widget needs no change.
  outer->setFrameOrigin(ui::Point{0, 0});
  QWidget* innerWidget = renderer.widgetFor(*inner);
  EXPECT_EQ(renderer.render(*window), top);
  EXPECT_EQ(renderer.widgetFor(*outer)->geometry(), QRect(0, 200, 200, 100));
  EXPECT_EQ(renderer.widgetFor(*inner), innerWidget);  // updated, not made again
  EXPECT_TRUE(top->isVisible());
}

TEST_F(RendererTest, LabelDrawsInsideItsFrameAndHiddenViewsDrawNothing) {
  auto window = shownWindow(ui::Rect(0, 0, 400, 300));
  auto label = ui::TextField::label("Hello, world");
  label->setFrame(ui::Rect(20, 200, 200, 40));
  label->textColor = ui::Color::black();
  auto hidden = ui::View::make(ui::Rect(20, 20, 100, 50));
  hidden->setBackgroundColor(ui::Color::red());
  hidden->setHidden(true);
  window->contentView()->addSubview(label);
  window->contentView()->addSubview(hidden);

  QImage image = renderer.render(*window)->grab().toImage();
  // A point to the right of both views, whose colour stands for the bare window in the counts
  // below.
  QPoint background(390, 150);
  // The label spans 200 to 240 in the model, so its rows start at 300 - 240 = 60; the hidden
  // view's start at 300 - (20 + 50) = 230.
  EXPECT_GT(pixelsUnlike(image, QRect(20, 60, 200, 40), background), 0);
  EXPECT_EQ(pixelsUnlike(image, QRect(20, 230, 100, 50), background), 0);
  // Outside the label nothing was drawn either.
  EXPECT_EQ(pixelsUnlike(image, QRect(230, 60, 150, 40), background), 0);

  hidden->setHidden(false);
  image = renderer.render(*window)->grab().toImage();
  // The middle of the view: 20 + 50 across and 230 + 25 down.
  EXPECT_EQ(QColor(image.pixel(70, 255)), QColor(Qt::red));
}

TEST_F(RendererTest, HiddenWindowAndRemovedViewsLeaveTheScreen) {
  auto window = shownWindow();
  auto view = ui::View::make(ui::Rect(0, 0, 10, 10));
  window->contentView()->addSubview(view);
  renderer.render(*window);
  ASSERT_NE(renderer.widgetFor(*view), nullptr);

  // The removal and the hiding are met by the same render, so the one that takes the window off
  // the screen must still drop the widget of the removed view.
  view->removeFromSuperview();
  window->orderOut();
  QWidget* top = renderer.render(*window);
  EXPECT_EQ(renderer.widgetFor(*view), nullptr);
  EXPECT_FALSE(top->isVisible());
}

// A hidden window is not brought up to date while it stays hidden; when it shows it shows the
// model as it is then: texts changed, views added and removed meanwhile.
TEST_F(RendererTest, AWindowShownAgainShowsWhatChangedWhileItWasHidden) {
  auto window = shownWindow();
  auto label = ui::TextField::label("before");
  label->setFrame(ui::Rect(10, 10, 200, 30));
  auto leaving = ui::View::make(ui::Rect(0, 0, 10, 10));
  window->contentView()->addSubview(label);
  window->contentView()->addSubview(leaving);
  renderer.render(*window);
  window->orderOut();
  QWidget* top = renderer.render(*window);
  EXPECT_FALSE(top->isVisible());

  label->setStringValue("after");
  leaving->removeFromSuperview();
  auto coming = ui::View::make(ui::Rect(50, 50, 10, 10));
  window->contentView()->addSubview(coming);
  // This render meets a window that is already hidden. Nothing is checked after it, since the
  // changes have to be visible only once the window is shown.
  renderer.render(*window);
  window->makeKeyAndOrderFront();
  EXPECT_EQ(renderer.render(*window), top);
  EXPECT_TRUE(top->isVisible());
  ASSERT_NE(qobject_cast<QLabel*>(renderer.widgetFor(*label)), nullptr);
  EXPECT_EQ(qobject_cast<QLabel*>(renderer.widgetFor(*label))->text(), "after");
  EXPECT_EQ(renderer.widgetFor(*leaving), nullptr);
  ASSERT_NE(renderer.widgetFor(*coming), nullptr);
  EXPECT_TRUE(renderer.widgetFor(*coming)->isVisible());
}

// A window put away keeps no buffer of what it showed (a covering screen's holds megabytes), and
// once the last window has gone the style's cached drawings go too; shown again, the window shows
// on the screen what a fresh paint of it draws.
TEST_F(RendererTest, AWindowPutAwayKeepsNothingOfWhatItShowed) {
  auto window = shownWindow(ui::Rect(0, 0, 400, 300));
  window->backgroundColor = ui::Color::rgb255(0, 90, 160);
  auto label = ui::TextField::label("Walk around");
  label->setFrame(ui::Rect(20, 200, 360, 40));
  window->contentView()->addSubview(label);
  renderer.renderAll({window.get()});
  QWidget* top = renderer.widgetFor(*window);
  // Lets Qt paint the shown window, so that there is a buffer of full size to give up later.
  QCoreApplication::processEvents();
  ASSERT_NE(top->backingStore(), nullptr);
  const QSize drawnIn = top->backingStore()->size() * top->devicePixelRatioF();
  EXPECT_GE(drawnIn.width(), 400);

  // A drawing of the test's own stands for the style's: if its key is no longer found, the cache
  // was emptied.
  QPixmap kept(8, 8);
  kept.fill(Qt::red);
  const QPixmapCache::Key key = QPixmapCache::insert(kept);
  window->orderOut();
  // The list holds the hidden window alone, so the renderer can tell that no window is left on
  // screen.
  renderer.renderAll({window.get()});
  QCoreApplication::processEvents();
  EXPECT_FALSE(top->isVisible());
  const QSize left = top->backingStore()->size();
  // One pixel at most may remain: the backing store object stays, but its buffer shrinks to next
  // to nothing.
  EXPECT_LE(left.width() * left.height(), 1) << left.width() << "x" << left.height();
  QPixmap found;
  EXPECT_FALSE(QPixmapCache::find(key, &found)) << "the pixmap cache kept its drawings";

  // The text differs from the one shown before, so an old picture put back on screen would not
  // match the fresh paint.
  label->setStringValue("Stretch");
  window->makeKeyAndOrderFront();
  renderer.renderAll({window.get()});
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_TRUE(top->isVisible());
  // grabWindow() reads what is on the screen, while grab() paints the widgets anew; they are equal
  // only if the screen holds nothing stale.
  EXPECT_EQ(top->screen()->grabWindow(top->winId()).toImage(), top->grab().toImage());
}

// A window that stays hidden for the span gives up its widgets and its native window; shown again
// before that, it keeps them.
TEST_F(RendererTest, AWindowHiddenForTheSpanGivesUpItsWidgets) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::chrono::milliseconds span;
    bool putAway;
  };
  // Both cases wait at least 400 ms while hidden: far less than 60 s, well past 50 ms. The span is
  // thus what makes them differ.
  const Case cases[] = {{"shown again within the span", 60s, false}, {"hidden past the span", 50ms, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.putAwayAfter = c.span;
    auto window = shownWindow(ui::Rect(0, 0, 400, 300));
    auto label = ui::TextField::label("Walk around");
    label->setFrame(ui::Rect(20, 200, 360, 40));
    window->contentView()->addSubview(label);
    renderer.renderAll({window.get()});
    QCoreApplication::processEvents();
    // A QPointer turns null when its widget is destroyed, so these can be asked after the wait,
    // when a plain pointer might dangle.
    QPointer<QWidget> top = renderer.widgetFor(*window);
    QPointer<QWidget> labelWidget = renderer.widgetFor(*label);
    ASSERT_TRUE(top);
    // Asking for the id makes sure that a native window exists; the id is kept to look the window
    // up after the wait.
    const WId native = top->winId();

    window->orderOut();
    renderer.renderAll({window.get()});
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() called outside an event loop does not carry out deleteLater() requests, so
    // they are sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The refreshes that come while it stays hidden build nothing.
    renderer.renderAll({window.get()});
    EXPECT_EQ(top.isNull(), c.putAway);
    EXPECT_EQ(labelWidget.isNull(), c.putAway);
    EXPECT_EQ(renderer.widgetFor(*window) == nullptr, c.putAway);
    EXPECT_EQ(renderer.widgetFor(*label) == nullptr, c.putAway);
    // QWidget::find() gives null once no widget owns the id, which shows that the native window
    // went along with the widgets.
    EXPECT_EQ(QWidget::find(native) == nullptr, c.putAway) << "its native window";

    window->makeKeyAndOrderFront();
    renderer.renderAll({window.get()});
    ASSERT_NE(renderer.widgetFor(*window), nullptr);
    EXPECT_TRUE(renderer.widgetFor(*window)->isVisible());
    // After a put-away top.data() is null and cannot equal the new widget; within the span the
    // very same widget must be back.
    EXPECT_EQ(renderer.widgetFor(*window) == top.data(), !c.putAway);
    // Drops all widgets before this pass's window and label go, so the next case starts with none.
    renderer.retainOnly({});
  }
}

// Each row has its own text, so a table rebuilt with its rows out of order would change the pixels
// compared below.
class Rows : public ui::TableViewDataSource {
 public:
  int numberOfRows(ui::TableView&) override { return 3; }
  std::shared_ptr<ui::View> viewFor(ui::TableView&, int row) override {
    auto cell = std::make_shared<ui::TableCellView>();
    cell->textField = ui::TextField::label("Row " + std::to_string(row));
    cell->textField->setFrame(ui::Rect(4, 2, 120, 20));
    cell->addSubview(cell->textField);
    return cell;
  }
};

// Built again, a window shows what it showed (a table's selected row and a scrolled view's place
// among it): the same pixels, at the place the person moved it to, with the keyboard focus on the
// control it was on; a place the model changed meanwhile is the model's.
TEST_F(RendererTest, AWindowBuiltAgainShowsWhatItShowed) {
  using namespace std::chrono_literals;
  // With no span to wait out, the widgets may go as soon as events are handled after the window is
  // hidden.
  renderer.putAwayAfter = 0ms;
  struct Case {
    const char* name;
    bool modelMoves;
  };
  for (const Case& c : {Case{"the person moved it", false}, Case{"the model moved it", true}}) {
    SCOPED_TRACE(c.name);
    auto window = shownWindow(ui::Rect(100, 100, 400, 300));
    window->backgroundColor = ui::Color::rgb255(0, 90, 160);
    auto box = std::make_shared<ui::Box>(ui::Rect(10, 10, 120, 60));
    box->setFillColor(ui::Color::rgb255(200, 120, 0));
    auto label = ui::TextField::label("Walk around");
    label->setFrame(ui::Rect(20, 200, 360, 40));
    auto first = ui::Button::make("First");
    first->setFrame(ui::Rect(150, 20, 100, 30));
    auto second = ui::Button::make("Second");
    second->setFrame(ui::Rect(260, 20, 100, 30));
    Rows rows;
    auto table = std::make_shared<ui::TableView>(ui::Rect(10, 80, 180, 0));
    table->setDataSource(&rows);
    auto scroll = ui::ScrollView::make(ui::Rect(210, 80, 150, 100));
    auto document = ui::View::make(ui::Rect(0, 0, 150, 400));
    // Four bands of 100 fill the document's 400 points, each in its own colour (band 1 is 40, 160,
    // 90), so the grabbed image shows how far the view is scrolled.
    for (int i = 0; i < 4; ++i) {
      auto band = ui::View::make(ui::Rect(0, i * 100, 150, 100));
      band->setBackgroundColor(ui::Color::rgb255(40 * i, 200 - 40 * i, 90));
      document->addSubview(band);
    }
    scroll->setDocumentView(document);
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{box, label, first, second, table, scroll})
      window->contentView()->addSubview(v);
    table->reloadData();
    table->selectRowIndexes({1});
    // The view is 100 high, so an offset of 150 shows half of each of the two middle bands; a
    // rebuilt view back at its start would look different.
    scroll->scrollTo(150);
    renderer.renderAll({window.get()});
    QWidget* top = renderer.widgetFor(*window);
    QCoreApplication::processEvents();
    // The person tabbed to the second button and moved the window.
    renderer.widgetFor(*second)->setFocus(Qt::TabFocusReason);
    // No Tab key is really pressed, so the renderer is told that the person chose this focus;
    // focusChosen() is asked about it after the rebuild.
    renderer.noteChosenFocus(renderer.widgetFor(*second));
    // Moves the Qt window directly, as a drag would; the test never gives this place to the model.
    top->move(top->pos() + QPoint(37, 21));
    QCoreApplication::processEvents();
    // Taken after the focus is set, so that whatever the button draws for its focus is part of the
    // comparison.
    const QImage before = top->grab().toImage();
    const QRect movedTo = top->geometry();

    window->orderOut();
    renderer.renderAll({window.get()});
    QPointer<QWidget> old = top;
    // Ends as soon as the widgets are gone and gives up after 50 rounds, so a window that is never
    // put away fails the check below and does not hang the test.
    for (int i = 0; i < 50 && old; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(old.isNull()) << "the window kept its widgets";
    // Done while the window has no widgets, so the rebuild must weigh the model's new place
    // against the one remembered from the person's move.
    if (c.modelMoves) window->setFrameOrigin(ui::Point{300, 200});

    window->makeKeyAndOrderFront();
    renderer.renderAll({window.get()});
    QWidget* again = renderer.widgetFor(*window);
    ASSERT_NE(again, nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Holds for both cases: the grab covers the window's own contents, whatever its place on the
    // screen.
    EXPECT_EQ(again->grab().toImage(), before);
    EXPECT_EQ(again->screen()->grabWindow(again->winId()).toImage(), again->grab().toImage());
    // If the model moved, its place wins, with y at 1080 - (200 + 300) = 580; otherwise the window
    // returns to where the person left it.
    if (c.modelMoves)
      EXPECT_EQ(again->geometry(), QRect(300, 1080 - 500, 400, 300));
    else
      EXPECT_EQ(again->geometry(), movedTo);
    // widgetFor() is asked again because the second button has a new widget; the focus must be
    // carried over by way of the model's view.
    EXPECT_EQ(again->focusWidget(), renderer.widgetFor(*second));
    EXPECT_TRUE(renderer.focusChosen(*renderer.widgetFor(*second)));
    renderer.retainOnly({});
  }
}

TEST_F(RendererTest, TextFieldBecomesALineEditWhenEditable) {
  auto window = shownWindow();
  auto field = ui::TextField::label("name");
  window->contentView()->addSubview(field);
  renderer.render(*window);
  ASSERT_NE(qobject_cast<QLabel*>(renderer.widgetFor(*field)), nullptr);
  EXPECT_EQ(qobject_cast<QLabel*>(renderer.widgetFor(*field))->text(), "name");

  // A QLabel cannot turn into a QLineEdit, so the renderer has to replace the widget. A pointer
  // got before this render must not be used after it.
  field->setEditable(true);
  field->setStringValue("typed");
  renderer.render(*window);
  auto* edit = qobject_cast<QLineEdit*>(renderer.widgetFor(*field));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "typed");
}

TEST_F(RendererTest, EditsReachTheModelThroughTheMainQueue) {
  auto window = shownWindow();
  auto field = ui::TextField::field("");
  int changes = 0;
  field->onTextChange = [&](ui::TextField&) { ++changes; };
  window->contentView()->addSubview(field);
  renderer.render(*window);
  auto* edit = qobject_cast<QLineEdit*>(renderer.widgetFor(*field));
  ASSERT_NE(edit, nullptr);

  // setText() does not emit textEdited, which Qt keeps for the user's typing, so the signal is
  // emitted by hand next.
  edit->setText("abc");
  Q_EMIT edit->textEdited("abc");
  EXPECT_EQ(field->stringValue(), "");  // not inline
  // A refresh before the model took the edit keeps what the user typed.
  renderer.render(*window);
  EXPECT_EQ(edit->text(), "abc");

  // Now the queued edit runs. One change is expected in all: the render in between must not count
  // as another.
  runMainQueue();
  EXPECT_EQ(field->stringValue(), "abc");
  EXPECT_EQ(changes, 1);
}

// The first two fields set the button up; the last two are what one click must lead to, the number
// of actions run and the model's state.
struct ClickCase {
  ui::ButtonKind kind;
  bool enabled;
  int actions;
  ui::ControlState state;
};

class ButtonClickTest : public RendererTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClickTest, ClickOnTheRenderedButtonIsTheModelsClick) {
  const ClickCase& c = GetParam();
  auto window = shownWindow();
  auto button = ui::Button::make("Go", c.kind);
  button->setFrame(ui::Rect(10, 10, 120, 30));
  button->setEnabled(c.enabled);
  int actions = 0;
  button->setAction([&](ui::Control&) { ++actions; });
  window->contentView()->addSubview(button);
  renderer.render(*window);
  auto* widget = qobject_cast<QAbstractButton*>(renderer.widgetFor(*button));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->text(), "Go");

  // click() works at once, so the checks need no run of the main queue. Qt ignores it on a
  // disabled button.
  widget->click();
  EXPECT_EQ(actions, c.actions);
  EXPECT_EQ(button->state(), c.state);
  // A checkable Qt button flips itself when clicked; after a render its mark must agree with the
  // model's state, not with its own count of clicks.
  renderer.render(*window);
  EXPECT_EQ(widget->isChecked(), c.state == ui::ControlState::on);
}

// A push button runs its action and stays off, a check box and a radio button turn on; disabled
// ones run nothing and stay off.
INSTANTIATE_TEST_SUITE_P(Kinds, ButtonClickTest,
                         ::testing::Values(ClickCase{ui::ButtonKind::push, true, 1, ui::ControlState::off},
                                           ClickCase{ui::ButtonKind::checkBox, true, 1, ui::ControlState::on},
                                           ClickCase{ui::ButtonKind::radio, true, 1, ui::ControlState::on},
                                           ClickCase{ui::ButtonKind::push, false, 0, ui::ControlState::off},
                                           ClickCase{ui::ButtonKind::checkBox, false, 0,
                                                     ui::ControlState::off}));

TEST_F(RendererTest, ImageViewsShowBundleImagesAndGifsPlayAsMovies) {
  auto window = shownWindow(ui::Rect(0, 0, 200, 100));
  auto still = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 22, 22));
  still->setImage(ui::Image::named("clock22"));
  auto animated = std::make_shared<ui::ImageView>(ui::Rect(30, 0, 60, 60));
  animated->setImage(ui::Image::named("Yawn_small", true));
  animated->setAnimates(true);
  auto missing = std::make_shared<ui::ImageView>(ui::Rect(100, 0, 20, 20));
  missing->setImage(ui::Image::named("no such image"));
  for (const auto& v : {still, animated, missing}) window->contentView()->addSubview(v);
  QImage image = renderer.render(*window)->grab().toImage();

  // The top right corner, which no view covers.
  QPoint background(199, 0);
  // A view 22 high at the bottom of a 100-high window starts at row 100 - 22 = 78.
  EXPECT_GT(pixelsUnlike(image, QRect(0, 78, 22, 22), background), 0);
  QMovie* movie = renderer.widgetFor(*animated)->findChild<QMovie*>();
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->isValid());
  EXPECT_EQ(movie->state(), QMovie::Running);
  // A view whose image is not found still gets a widget, but one without a movie, and the next
  // check finds nothing drawn in it.
  EXPECT_EQ(renderer.widgetFor(*missing)->findChild<QMovie*>(), nullptr);
  EXPECT_EQ(pixelsUnlike(image, QRect(100, 80, 20, 20), background), 0);
}

// The status menu's play and stop images are drawn here, in the text colour as templates are;
// other system images show nothing.
TEST_F(RendererTest, ThePlayAndStopSystemImagesAreDrawnOthersShowNothing) {
  auto window = shownWindow(ui::Rect(0, 0, 200, 100));
  struct Case {
    const char* name;
    bool drawn;
  } cases[] = {
      {"NSTouchBarPlayTemplate", true}, {"NSTouchBarRecordStopTemplate", true}, {"NSNoSuchImage", false}};
  std::vector<std::shared_ptr<ui::ImageView>> views;
  for (const Case& c : cases) {
    // The count of views so far sets the place: x is 0, 40 and 80, which leaves a gap between the
    // images.
    auto view = std::make_shared<ui::ImageView>(ui::Rect(40 * static_cast<double>(views.size()), 0, 16, 16));
    view->setImage(ui::Image::system(c.name));
    window->contentView()->addSubview(view);
    views.push_back(view);
  }
  QImage image = renderer.render(*window)->grab().toImage();
  const QPoint background(199, 0);
  for (std::size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // The same places seen from the top: row 100 - 16 = 84, and x again in steps of 40.
    const QRect where(40 * static_cast<int>(i), 84, 16, 16);
    EXPECT_EQ(pixelsUnlike(image, where, background) > 0, cases[i].drawn);
  }
  // The stop square fills its middle, the play triangle leaves its right-hand corners clear.
  EXPECT_EQ(QColor(image.pixel(48, 92)).rgb() & 0xFFFFFF, desktop::houseStyle().text.rgb() & 0xFFFFFF);
  // Column 12 and row 86 lie in the upper right of the first image, which covers columns 0 to 15
  // and rows 84 to 99.
  EXPECT_EQ(image.pixel(12, 86), image.pixel(background));
}

// A menu's window takes the house menu colour with a hairline border, whatever its own colour.
TEST_F(RendererTest, AMenuWindowTakesTheHouseMenuLook) {
  auto menu = std::make_shared<ui::Menu>();
  auto item = std::make_shared<ui::MenuItem>();
  item->view = ui::View::make(ui::Rect(0, 0, 120, 60));
  menu->addItem(item);
  // The pop-up has to come before the next line, which reaches for the menu's window.
  menu->popUp(ui::Point{0, 0});
  // A colour unlike the house menu's, so the check on the middle pixel fails if the window's own
  // colour is used.
  menu->window()->backgroundColor = ui::Color::systemRed();
  QImage image = renderer.render(*menu->window())->grab().toImage();
  // The middle of the 120 by 60 item shows the ground; column 0 in the next check is the left
  // edge, where the border runs.
  EXPECT_EQ(QColor(image.pixel(60, 30)), desktop::houseStyle().menuBackground);
  EXPECT_EQ(QColor(image.pixel(0, 30)), desktop::houseStyle().controlBorder);
  menu->close();
}

TEST_F(RendererTest, BoxesAndLayersPaintTheirColours) {
  auto window = shownWindow(ui::Rect(0, 0, 200, 100));
  auto box = std::make_shared<ui::Box>(ui::Rect(0, 0, 50, 50));
  box->setFillColor(ui::Color::rgb255(0, 0, 255));
  auto layered = ui::View::make(ui::Rect(100, 0, 50, 50));
  layered->setBackgroundColor(ui::Color::rgb255(0, 255, 0));
  window->contentView()->addSubview(box);
  window->contentView()->addSubview(layered);

  QImage image = renderer.render(*window)->grab().toImage();
  // The box takes the lower half of the window, rows 50 to 99, so (25, 75) is its middle; the
  // green view is the same, 100 further right.
  EXPECT_EQ(QColor(image.pixel(25, 75)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(image.pixel(125, 75)), QColor(0, 255, 0));
}

// A control of a later slice: registered after View, it is drawn by its own renderer.
class Gauge : public ui::View {
 public:
  using View::View;
};

TEST_F(RendererTest, LaterRegistrationsDrawTheirSubclasses) {
  int made = 0;
  // Registered before the first render, so the gauge's widget is made here from the start. The
  // lambda that returns the QLabel makes the widget; the last one is handed that widget and has
  // nothing to change.
  renderer.registerRenderer<Gauge>(
      desktop::ViewRenderer{nullptr,
                            [&](ui::View&, QWidget* parent, Renderer&) {
                              ++made;
                              return new QLabel(QStringLiteral("gauge"), parent);
                            },
                            [](ui::View&, QWidget&, Renderer&) { return true; }});
  auto window = shownWindow();
  auto gauge = std::make_shared<Gauge>(ui::Rect(0, 0, 40, 20));
  auto plain = ui::View::make(ui::Rect(0, 0, 40, 20));
  window->contentView()->addSubview(gauge);
  window->contentView()->addSubview(plain);
  renderer.render(*window);
  // A second render without changes must reuse the widget, so made stays at 1.
  renderer.render(*window);

  EXPECT_EQ(made, 1);
  EXPECT_NE(qobject_cast<QLabel*>(renderer.widgetFor(*gauge)), nullptr);
  // The registration for the subclass must not catch a plain View, which would then show as a
  // QLabel too.
  EXPECT_EQ(qobject_cast<QLabel*>(renderer.widgetFor(*plain)), nullptr);
}

TEST_F(RendererTest, ClosingTheQtWindowIsTheUsersCloseOfTheModelWindow) {
  // The refusal and the consent take the same path and differ in the answer of shouldClose alone.
  for (bool allowed : {false, true}) {
    auto window = shownWindow();
    window->shouldClose = [allowed] { return allowed; };
    QWidget* top = renderer.render(*window);
    // The close request leaves the widget up; it is passed to the model through the main queue,
    // where shouldClose is asked.
    top->close();
    EXPECT_TRUE(top->isVisible());  // the model decides
    runMainQueue();
    EXPECT_EQ(window->isVisible(), !allowed);
    // The model's decision reaches the screen with this render: a refused close leaves the window
    // up, an allowed one hides it.
    renderer.render(*window);
    EXPECT_EQ(top->isVisible(), !allowed);
  }
}

}  // namespace
}  // namespace desktoptest
