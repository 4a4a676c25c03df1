/*
 * Runs the host's main loop with a presenter linked to it and checks when model changes reach Qt's
 * widgets and when Qt's waiting input reaches the model. In the presenter tests a HostLoop is
 * attached to the loop, work goes in as main-queue items, timers or clicks, and a log, a counter
 * or a widget's state shows what happened when. runMainQueue ends by an item that stops the loop;
 * with runMainUntilStopped a callback of the test has to call stopMain.
 */
#include "platform/desktop/linux/host_loop.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/text_field.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

class HostLoopTest : public DesktopTest {
 protected:
  linuxhost::ThreadRunLoop& loop() { return host.threads().mainLoop(); }
};

TEST_F(HostLoopTest, TheHookRunsAfterEveryMainQueueItemUntilRemoved) {
  std::vector<std::string> log;
  loop().setAfterEachItem([&] { log.push_back("after"); });
  os::DispatchQueue::main().async([&] { log.push_back("a"); });
  os::DispatchQueue::main().async([&] { log.push_back("b"); });
  runMainQueue();
  // The last "after" follows the item that stops the loop.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "after", "b", "after", "after"}));

  // A null function takes the hook off. The log is cleared first, so a hook left in place would
  // show as an "after" next to "c".
  loop().setAfterEachItem(nullptr);
  log.clear();
  os::DispatchQueue::main().async([&] { log.push_back("c"); });
  runMainQueue();
  EXPECT_EQ(log, std::vector<std::string>{"c"});
}

TEST_F(HostLoopTest, ModelChangesAreOnScreenWhenTheirItemEnds) {
  desktop::Presenter presenter;
  // The link is built on the presenter and so declared after it: locals are destroyed in reverse
  // order, which ends the link while its presenter still exists.
  desktop::HostLoop link(presenter);
  link.attach(loop());
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200));
  window->setContentView(ui::View::make(ui::Rect(0, 0, 300, 200)));
  auto label = ui::TextField::label("before");
  window->contentView()->addSubview(label);

  QString seenInNextItem;
  os::DispatchQueue::main().async([&] {
    label->setStringValue("after");
    window->makeKeyAndOrderFront();
  });
  // Reads the label's widget from inside the following item. The window was first shown by the
  // item before, so without a refresh between the two the new text could not be found here.
  os::DispatchQueue::main().async([&] {
    auto* shown = qobject_cast<QLabel*>(presenter.renderer().widgetFor(*label));
    if (shown) seenInNextItem = shown->text();
  });
  runMainQueue();
  EXPECT_EQ(seenInNextItem, "after");
  ASSERT_NE(presenter.renderer().widgetFor(*window), nullptr);
  EXPECT_TRUE(presenter.renderer().widgetFor(*window)->isVisible());

  os::DispatchQueue::main().async([&] { window->close(); });
  runMainQueue();
  EXPECT_FALSE(presenter.renderer().widgetFor(*window)->isVisible());

  // A window that is gone takes its widgets with it.
  const ui::Window* gone = window.get();
  window.reset();
  os::DispatchQueue::main().async([] {});
  runMainQueue();
  EXPECT_EQ(presenter.renderer().widgetFor(*gone), nullptr);
}

// A user's click on the widget, as Qt's input delivers it.
void postClick(QWidget* widget) {
  QPointF inside(5, 5);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // postEvent only queues the event, and Qt deletes it after delivery, hence the plain new. The
    // caller goes on before the click has happened, which the tests below rely on.
    QCoreApplication::postEvent(widget, new QMouseEvent(type, inside, widget->mapToGlobal(inside),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  }
}

TEST_F(HostLoopTest, AClickWaitingInQtReachesTheModelAfterTheItemNotInsideIt) {
  desktop::Presenter presenter;
  desktop::HostLoop link(presenter);
  link.attach(loop());
  auto window = shownWindow();
  auto button = ui::Button::make("Start");
  button->setFrame(ui::Rect(10, 10, 120, 30));
  std::vector<std::string> log;
  button->setAction([&](ui::Control&) {
    log.push_back("clicked");
    host.threads().stopMain();
  });
  window->contentView()->addSubview(button);
  // Refreshed by hand because the loop has not run yet: the button needs its widget before a click
  // can be aimed at it.
  presenter.refresh();

  auto* widget = qobject_cast<QAbstractButton*>(presenter.renderer().widgetFor(*button));
  ASSERT_NE(widget, nullptr);
  os::DispatchQueue::main().async([&] {
    log.push_back("item");
    // Queued in the middle of the item. Had Qt's events been let in before the item returned,
    // "clicked" would stand between "item" and "item ends".
    postClick(widget);
    log.push_back("item ends");
  });
  EXPECT_TRUE(runMainUntilStopped(host.threads()));
  EXPECT_EQ(log, (std::vector<std::string>{"item", "item ends", "clicked"}));
}

TEST_F(HostLoopTest, AClickWhileTheLoopIdlesReachesTheModel) {
  desktop::Presenter presenter;
  desktop::HostLoop link(presenter);
  link.attach(loop());
  auto window = shownWindow();
  auto button = ui::Button::make("Stop");
  button->setFrame(ui::Rect(10, 10, 120, 30));
  int clicks = 0;
  button->setAction([&](ui::Control&) {
    ++clicks;
    host.threads().stopMain();
  });
  window->contentView()->addSubview(button);
  presenter.refresh();
  auto* widget = qobject_cast<QAbstractButton*>(presenter.renderer().widgetFor(*button));
  ASSERT_NE(widget, nullptr);
  QObject context;

  struct Case {
    const char* name;
    std::function<void()> deliver;
  };
  // Both ways leave the click in Qt's event queue: postClick posts mouse events, and a queued
  // connection defers click() even on the same thread.
  const Case cases[] = {
      {"mouse press and release", [&] { postClick(widget); }},
      {"queued click()",
       [&] { QMetaObject::invokeMethod(widget, &QAbstractButton::click, Qt::QueuedConnection); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clicks = 0;
    runMainQueue();
    // No main-queue item follows the click: only the loop's rest in Qt can deliver it.
    c.deliver();
    EXPECT_TRUE(runMainUntilStopped(host.threads()));
    EXPECT_EQ(clicks, 1);
  }
}

TEST_F(HostLoopTest, AModelChangeByATimerIsOnScreenWhenTheLoopRests) {
  desktop::Presenter presenter;
  desktop::HostLoop link(presenter);
  link.attach(loop());
  auto window = shownWindow();
  auto label = ui::TextField::label("before");
  window->contentView()->addSubview(label);
  runMainQueue();  // no item left to refresh after
  QObject context;

  std::string shown;
  // The timer's block is no main-queue item, so the refresh that follows items does not cover it.
  // The change has to be drawn before the loop rests in Qt, where the zero-delay QTimer then reads
  // the widget.
  os::Timer::scheduled(0, false, [&](os::Timer&) {
    label->setStringValue("after");
    // Runs in the loop's next rest.
    QTimer::singleShot(0, &context, [&] {
      if (auto* l = qobject_cast<QLabel*>(presenter.renderer().widgetFor(*label)))
        shown = l->text().toStdString();
      host.threads().stopMain();
    });
  });
  EXPECT_TRUE(runMainUntilStopped(host.threads()));
  EXPECT_EQ(shown, "after");
}

TEST_F(HostLoopTest, AWindowThatDoesNotChangeLetsTheLoopRest) {
  desktop::Presenter presenter;
  desktop::HostLoop link(presenter);
  link.attach(loop());
  int refreshes = 0;
  presenter.afterRefresh = [&] { ++refreshes; };
  auto window = shownWindow();
  for (double y : {10.0, 50.0, 90.0}) {
    auto label = ui::TextField::label("still");
    label->setFrame(ui::Rect(10, y, 200, 30));
    window->contentView()->addSubview(label);
  }
  runMainQueue();
  QCoreApplication::processEvents();  // the window's first paint
  PaintEvents paints;
  refreshes = 0;

  // A rest that refreshed a window into a repaint would end at once and refresh again, without end.
  os::Timer::scheduled(0.3, false, [&](os::Timer&) { host.threads().stopMain(); });
  loop().run();
  // An unchanged window may not be painted again, while the refresh count has a small allowance: a
  // loop that kept waking itself would go far past three before the timer stops it.
  EXPECT_EQ(paints.count, 0);
  EXPECT_LE(refreshes, 3);
}

TEST_F(HostLoopTest, ATickWhoseItemChangesNothingMoreRefreshesOnce) {
  desktop::Presenter presenter;
  desktop::HostLoop link(presenter);
  link.attach(loop());
  int refreshes = 0;
  presenter.afterRefresh = [&] { ++refreshes; };
  runMainQueue();
  refreshes = 0;

  // The scheduler's way: a main-loop timer whose tick is an item on the main queue.
  constexpr int kTicks = 10;
  int ticks = 0;
  auto tick = os::Timer::scheduled(0.02, true, [&](os::Timer&) {
    // The tick only queues the item; the count goes up in the item, and the tenth stops the loop.
    // The limit below is then 12 refreshes, while two for each tick would make about 20.
    os::DispatchQueue::main().async([&] {
      if (++ticks == kTicks) host.threads().stopMain();
    });
  });
  EXPECT_TRUE(runMainUntilStopped(host.threads()));
  // A repeating timer has to be ended by hand; its block refers to locals of this test.
  tick->invalidate();
  EXPECT_EQ(ticks, kTicks);
  // One after each item; a second before each rest would double it.
  EXPECT_LE(refreshes, kTicks + 2);
}

TEST_F(HostLoopTest, AClickInsideAModalLoopOpenedByAClickReachesTheModel) {
  desktop::Presenter presenter;
  desktop::HostLoop link(presenter);
  link.attach(loop());
  auto window = shownWindow();
  auto open = ui::Button::make("Open");
  open->setFrame(ui::Rect(10, 10, 120, 30));
  auto choose = ui::Button::make("Choose");
  choose->setFrame(ui::Rect(10, 60, 120, 30));
  window->contentView()->addSubview(open);
  window->contentView()->addSubview(choose);
  presenter.refresh();
  QWidget* chooseWidget = presenter.renderer().widgetFor(*choose);
  ASSERT_NE(chooseWidget, nullptr);

  std::vector<std::string> log;
  bool chosen = false;
  choose->setAction([&](ui::Control&) {
    log.push_back("chosen");
    chosen = true;
  });
  // This action runs while Qt is still delivering the click on Open. It posts the next click and
  // enters a nested loop, which must let Qt deliver that click although the outer delivery has not
  // returned. The click sets chosen, the condition becomes true and the nested loop ends.
  open->setAction([&](ui::Control&) {
    log.push_back("open");
    postClick(chooseWidget);
    host.threads().runNested(os::MainLoopState::Modal, [&] { return chosen; });
    log.push_back("closed");
    host.threads().stopMain();
  });
  postClick(presenter.renderer().widgetFor(*open));
  EXPECT_TRUE(runMainUntilStopped(host.threads()));
  EXPECT_EQ(log, (std::vector<std::string>{"open", "chosen", "closed"}));
}

TEST_F(HostLoopTest, DetachStopsRefreshingAndLeavesQtAlone) {
  desktop::Presenter presenter;
  desktop::HostLoop link(presenter);
  link.attach(loop());
  auto window = shownWindow();
  os::DispatchQueue::main().async([] {});
  runMainQueue();
  QWidget* top = presenter.renderer().widgetFor(*window);
  ASSERT_NE(top, nullptr);
  const QString untitled = top->windowTitle();

  link.detach();
  // The item's end no longer brings a refresh, so the widget keeps its old title until
  // presenter.refresh() is called directly: detaching cuts the link, not the presenter.
  os::DispatchQueue::main().async([&] { window->setTitle("later"); });
  runMainQueue();
  EXPECT_EQ(top->windowTitle(), untitled);
  presenter.refresh();
  EXPECT_EQ(top->windowTitle(), "later");

  // The loop rests on its own again: Qt's waiting work stays waiting.
  QObject context;
  bool qtRan = false;
  QTimer::singleShot(0, &context, [&] { qtRan = true; });
  // Ends the run by a timer of the loop's own, since Qt's zero-delay timer must not fire even
  // though it is due the whole time.
  os::Timer::scheduled(0.02, false, [&](os::Timer&) { host.threads().stopMain(); });
  loop().run();
  EXPECT_FALSE(qtRan);

  // Destroyed while attached: the loop no longer calls it.
  {
    desktop::HostLoop other(presenter);
    other.attach(loop());
  }
  int ran = 0;
  os::DispatchQueue::main().async([&] { ++ran; });
  runMainQueue();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace desktoptest
