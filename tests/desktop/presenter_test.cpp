/*
 * Checks that a presenter attached to the main run loop keeps the widgets in step with the model
 * and lets Qt's input through. The tests change the model in main-queue items and run the loop;
 * the hook that follows each item is where a refresh comes in, so an item sees on screen what the
 * one before it did. Qt events posted by an item are handled after it, or by the pump when the
 * queue has nothing to run. Before the first item ends, and after detach(), a test must call
 * refresh() itself to bring the widgets up to date.
 */
#include "platform/desktop/presenter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>

#include "platform/ui/control.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

class PresenterTest : public DesktopTest {
 protected:
  linuxhost::ThreadRunLoop& loop() { return host.threads().mainLoop(); }
};

TEST_F(PresenterTest, TheHookRunsAfterEveryMainQueueItemUntilRemoved) {
  std::vector<std::string> log;
  loop().setAfterEachItem([&] { log.push_back("after"); });
  os::DispatchQueue::main().async([&] { log.push_back("a"); });
  os::DispatchQueue::main().async([&] { log.push_back("b"); });
  runMainQueue();
  // The last "after" follows the item that stops the loop.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "after", "b", "after", "after"}));

  // A null function removes the hook, which holds a reference to the local log. The item that
  // stops the loop then leaves no entry either.
  loop().setAfterEachItem(nullptr);
  log.clear();
  os::DispatchQueue::main().async([&] { log.push_back("c"); });
  runMainQueue();
  EXPECT_EQ(log, std::vector<std::string>{"c"});
}

TEST_F(PresenterTest, ModelChangesAreOnScreenWhenTheirItemEnds) {
  desktop::Presenter presenter;
  presenter.attach(loop());
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200));
  window->setContentView(ui::View::make(ui::Rect(0, 0, 300, 200)));
  auto label = ui::TextField::label("before");
  window->contentView()->addSubview(label);

  QString seenInNextItem;
  // The text is changed and the window first shown in one item, so a single refresh must create
  // the widgets with the new text.
  os::DispatchQueue::main().async([&] {
    label->setStringValue("after");
    window->makeKeyAndOrderFront();
  });
  // Queued right behind the change: it finds the new text only if a refresh ran between the two
  // items. One put off until the queue was empty would leave seenInNextItem empty.
  os::DispatchQueue::main().async([&] {
    auto* shown = qobject_cast<QLabel*>(presenter.renderer().widgetFor(*label));
    if (shown) seenInNextItem = shown->text();
  });
  runMainQueue();
  EXPECT_EQ(seenInNextItem, "after");
  ASSERT_NE(presenter.renderer().widgetFor(*window), nullptr);
  EXPECT_TRUE(presenter.renderer().widgetFor(*window)->isVisible());

  // Closing hides the widget but does not remove it while the model's window lives, so widgetFor()
  // still finds it below.
  os::DispatchQueue::main().async([&] { window->close(); });
  runMainQueue();
  EXPECT_FALSE(presenter.renderer().widgetFor(*window)->isVisible());

  // A window that is gone takes its widgets with it.
  const ui::Window* gone = window.get();
  window.reset();
  // The empty item is there for the hook that follows it: dropping the window queues nothing, so
  // without an item no refresh would notice.
  os::DispatchQueue::main().async([] {});
  runMainQueue();
  EXPECT_EQ(presenter.renderer().widgetFor(*gone), nullptr);
}

TEST_F(PresenterTest, ClickBetweenItemsRunsTheButtonsAction) {
  desktop::Presenter presenter;
  presenter.attach(loop());
  auto window = shownWindow();
  auto button = ui::Button::make("Start");
  button->setFrame(ui::Rect(10, 10, 120, 30));
  std::vector<std::string> log;
  button->setAction([&](ui::Control&) { log.push_back("clicked"); });
  window->contentView()->addSubview(button);
  // No item has ended since the button was added, so its widget has to be made by hand before
  // events can be posted to it.
  presenter.refresh();

  auto* widget = qobject_cast<QAbstractButton*>(presenter.renderer().widgetFor(*button));
  ASSERT_NE(widget, nullptr);
  os::DispatchQueue::main().async([&] {
    log.push_back("item");
    // A user's click waiting in Qt's queue: handled after this item ends, not inside it.
    QPointF inside(5, 5);
    // A Qt button clicks on a release that follows a press, so both are posted. Qt's queue takes
    // ownership of posted events, which is why they are made with new.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(widget, new QMouseEvent(type, inside, widget->mapToGlobal(inside),
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
    log.push_back("item ends");
  });
  runMainQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"item", "item ends", "clicked"}));
}

TEST_F(PresenterTest, DetachStopsRefreshing) {
  desktop::Presenter presenter;
  presenter.attach(loop());
  auto window = shownWindow();
  // Gives the loop an item to refresh after, which makes the window's first widget.
  os::DispatchQueue::main().async([] {});
  runMainQueue();
  QWidget* top = presenter.renderer().widgetFor(*window);
  ASSERT_NE(top, nullptr);

  presenter.detach();
  os::DispatchQueue::main().async([&] { window->setTitle("later"); });
  runMainQueue();
  EXPECT_EQ(top->windowTitle(), "");
  // A detached presenter still refreshes when asked; it has merely stopped being called by the
  // loop.
  presenter.refresh();
  EXPECT_EQ(top->windowTitle(), "later");

  // Destroyed while attached: the loop no longer calls it.
  {
    desktop::Presenter other;
    other.attach(loop());
  }
  int ran = 0;
  os::DispatchQueue::main().async([&] { ++ran; });
  runMainQueue();
  EXPECT_EQ(ran, 1);
}

TEST_F(PresenterTest, ThePumpHandlesInputWhileTheLoopIsIdle) {
  desktop::Presenter presenter;
  presenter.attach(loop());
  auto window = shownWindow();
  auto button = ui::Button::make("Stop");
  button->setFrame(ui::Rect(10, 10, 120, 30));
  bool clicked = false;
  button->setAction([&](ui::Control&) {
    clicked = true;
    host.threads().stopMain();
  });
  window->contentView()->addSubview(button);
  presenter.refresh();
  QWidget* widget = presenter.renderer().widgetFor(*button);
  ASSERT_NE(widget, nullptr);

  // Empties the queue before the click is posted, so that no leftover item can get the click
  // handled.
  runMainQueue();
  // No main-queue item follows the click: only the pump can deliver it.
  QPointF inside(5, 5);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(widget, new QMouseEvent(type, inside, widget->mapToGlobal(inside),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  }
  presenter.pumpEvery(0.005);
  // Bounds the test should the pump never run.
  auto guard = os::Timer::make(5, false, [this](os::Timer&) { host.threads().stopMain(); });
  loop().add(guard, os::RunLoopMode::Common);
  loop().run();
  // When the click stops the loop the guard is still pending; left alone, it could stop a later
  // run.
  guard->invalidate();
  // Either the button or the guard can end the run, and this tells which did.
  EXPECT_TRUE(clicked);
}

}  // namespace
}  // namespace desktoptest
