// The program's full-screen screens on the simulated machine, refreshed by the presenter as the
// host's loop does: a screen that does not change is not painted again, a count-down is painted
// once for each tick.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/desktop/presenter.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace {

using nlohmann::json;
using support::habitJson;

// Paint passes: rounds of Qt's event handling in which any widget was painted.
class PaintPasses {
 public:
  // Lets Qt handle what the last refresh asked of it; true when something was painted.
  bool handleQt() {
    int before = paints_.count;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return paints_.count > before;
  }
  // Counts the frames the animations under `top` show from now on: each may paint once more.
  void watchAnimations(QWidget& top) {
    frames = 0;
    for (QMovie* movie : top.findChildren<QMovie*>())
      QObject::connect(movie, &QMovie::frameChanged, &paints_, [this] { ++frames; });
  }
  int frames = 0;

 private:
  desktoptest::PaintEvents paints_;
};

// Paint events by widget.
class PaintsByWidget : public QObject {
 public:
  PaintsByWidget() { qApp->installEventFilter(this); }
  ~PaintsByWidget() override { qApp->removeEventFilter(this); }
  PaintsByWidget(const PaintsByWidget&) = delete;
  PaintsByWidget& operator=(const PaintsByWidget&) = delete;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) ++counts[watched];
    return false;
  }
  std::map<QObject*, int> counts;
};

// The images and pixmaps a paint draws, with the composition each is drawn with.
class DrawnImages : public QPaintDevice {
 public:
  explicit DrawnImages(QSize size) : size_(size) {}
  struct Draw {
    QSize size;  // in the image's own pixels
    QPainter::CompositionMode mode;
    qint64 key;
  };
  std::vector<Draw> draws;
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return 1;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(DrawnImages& owner) : QPaintEngine(AllFeatures), owner_(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& changed) override {
      if (changed.state() & DirtyCompositionMode) mode_ = changed.compositionMode();
    }
    void drawPixmap(const QRectF&, const QPixmap& pixmap, const QRectF&) override {
      owner_.draws.push_back({pixmap.size(), mode_, pixmap.cacheKey()});
    }
    void drawImage(const QRectF&, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override {
      owner_.draws.push_back({image.size(), mode_, image.cacheKey()});
    }
    Type type() const override { return User; }

   private:
    DrawnImages& owner_;
    QPainter::CompositionMode mode_ = QPainter::CompositionMode_SourceOver;
  };
  QSize size_;
  mutable Engine engine_{*this};
};

class RepaintTest : public support::DayOfUseTest {
 protected:
  void TearDown() override {
    presenter.reset();
    h.reset();
  }

  static support::HarnessOptions at(const char* start) {
    support::HarnessOptions o;
    o.start = start;
    o.screens = {ui::Rect(0, 0, 800, 800)};  // the size of Qt's off-screen one
    return o;
  }
  static json settings() {
    return support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 120)}),
                                json::array(), json::array({habitJson("Walk", 30)}));
  }

  // Simulated seconds in quarter-second steps, each followed by the presenter's refresh and Qt's
  // event handling, as the host's loop rests between timers: how many steps painted.
  int paintsOver(double seconds) {
    presenter->refresh();
    counter.handleQt();  // the screen as it first shows
    counter.watchAnimations(*presenter->renderer().widgetFor(*app::mainWindowControllerObj()->window()));
    int paints = 0;
    for (double t = 0; t < seconds; t += 0.25) {
      h->advance(0.25);
      presenter->refresh();
      if (counter.handleQt()) ++paints;
    }
    return paints;
  }

  void reachCountDown() {
    launchUsedBefore(at("2024-01-02 07:30:00"), settings(), "2024-01-01 07:30:00");
    h->advance(31);
    ASSERT_EQ(h->driver().click("btnStartFirstHabit"), "");
    h->advance(1);
    ASSERT_EQ(app::currentAction, app::ACTION::_RUNNING_);
  }

  // The shown screen's moving mascot, watched from its third frame on (the screen's first paints
  // done): `frames` counts the frames it shows.
  void watchMascot() {
    presenter->refresh();
    counter.handleQt();
    shown = presenter->renderer().widgetFor(*app::mainWindowControllerObj()->window());
    ASSERT_NE(shown, nullptr);
    moving = nullptr;
    for (QMovie* movie : shown->findChildren<QMovie*>())
      if (movie->state() == QMovie::Running) moving = movie;
    ASSERT_NE(moving, nullptr) << "no mascot moves";
    mascot = qobject_cast<QWidget*>(moving->parent());
    ASSERT_NE(mascot, nullptr);
    QObject::disconnect(counting_);
    frames = 0;
    counting_ = QObject::connect(moving, &QMovie::frameChanged, shown, [this] { ++frames; });
    waitFrames(2);
    ASSERT_GE(frames, 2);
  }
  // Handles Qt's events until `frames` has grown by `n` (bounded, not timed).
  void waitFrames(int n) {
    QElapsedTimer bound;
    bound.start();
    for (const int until = frames + n; frames < until && bound.elapsed() < 10000;) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    QCoreApplication::processEvents();
  }

  struct QtReady {
    QtReady() { desktoptest::ensureQt(); }
  };
  QtReady qt_;  // before the widgets
  std::unique_ptr<desktop::Presenter> presenter = std::make_unique<desktop::Presenter>();
  PaintPasses counter;
  QWidget* shown = nullptr;  // the window the mascot shows in
  QMovie* moving = nullptr;
  QWidget* mascot = nullptr;
  int frames = 0;

 private:
  QMetaObject::Connection counting_;
};

TEST_F(RepaintTest, AScreenThatDoesNotChangeIsNotPaintedAgain) {
  struct Case {
    const char* name;
    app::CURRENTSTATE state;
    std::function<void()> reach;
  };
  const Case cases[] = {
      {"first-run welcome", app::CURRENTSTATE::_BREATHING_,
       [this] {
         h.reset();
         h = std::make_unique<support::Harness>(at("2024-01-02 10:00:00"));
         h->advance(1);
       }},
      {"morning list past its reflection count-down", app::CURRENTSTATE::_MORNING_HABIT_,
       [this] {
         launchUsedBefore(at("2024-01-02 07:30:00"), settings(), "2024-01-01 07:30:00");
         h->advance(31);
       }},
      {"shut-off cover", app::CURRENTSTATE::_SHUTOFFMAC_,
       [this] {
         // No evening routine: the focus summary's Continue puts up the shut-off cover.
         launchUsedBefore(at("2024-01-02 20:59:50"), settings(), "2024-01-02 07:30:00");
         h->advance(15);
         ASSERT_EQ(h->driver().click("btnContinue"), "");
         h->advance(5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.reach();
    ASSERT_EQ(app::currentState, c.state);
    ASSERT_TRUE(blockingWindowVisible());
    // Animations run on Qt's clock, not the simulated one: their frames may paint too.
    EXPECT_LE(paintsOver(10), 1 + counter.frames);
    presenter->refresh();
    EXPECT_TRUE(presenter->renderer().widgetFor(*app::mainWindowControllerObj()->window())->isVisible());
  }
}

TEST_F(RepaintTest, AMascotsFrameRepaintsTheMascotAlone) {
  struct Case {
    const char* name;
    std::function<void()> reach;
  };
  const Case cases[] = {
      {"a habit's count-down",
       [this] {
         launchUsedBefore(at("2024-01-02 07:30:00"), settings(), "2024-01-01 07:30:00");
         h->advance(31);
         ASSERT_EQ(h->driver().click("btnStartFirstHabit"), "");
         h->advance(1);
         ASSERT_EQ(app::currentAction, app::ACTION::_RUNNING_);
       }},
      {"shut-off cover",
       [this] {
         launchUsedBefore(at("2024-01-02 20:59:50"), settings(), "2024-01-02 07:30:00");
         h->advance(15);
         ASSERT_EQ(h->driver().click("btnContinue"), "");
         h->advance(5);
         ASSERT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.reach();
    // Frames on Qt's clock, the simulated one standing still: only the mascot changes.
    ASSERT_NO_FATAL_FAILURE(watchMascot());
    PaintsByWidget paints;
    const int before = frames;
    waitFrames(4);
    ASSERT_GE(frames - before, 4);
    EXPECT_GE(paints.counts[mascot], 1);
    QList<QWidget*> window = shown->findChildren<QWidget*>();
    window.append(shown);
    for (QWidget* widget : window)
      if (widget != mascot) {
        EXPECT_EQ(paints.counts[widget], 0)
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
      }
  }
}

TEST_F(RepaintTest, AMascotsFrameIsCopiedOverWhatLiesBeneathNotBlendedAgain) {
  ASSERT_NO_FATAL_FAILURE(reachCountDown());
  // Shown on the window's buffer: the mascot has taken what lies beneath it.
  ASSERT_NO_FATAL_FAILURE(watchMascot());
  moving->setPaused(true);
  // A paint of the frame, twice: each is one copy of the same image, made once.
  std::vector<qint64> keys;
  for (int paint = 0; paint < 2; ++paint) {
    SCOPED_TRACE(paint);
    DrawnImages drawn(mascot->size());
    mascot->render(&drawn, QPoint(), QRegion(mascot->rect()), QWidget::RenderFlags());
    ASSERT_EQ(drawn.draws.size(), 1u);
    EXPECT_EQ(drawn.draws[0].mode, QPainter::CompositionMode_Source);
    EXPECT_EQ(drawn.draws[0].size, mascot->size() * mascot->devicePixelRatio());
    keys.push_back(drawn.draws[0].key);
  }
  EXPECT_EQ(keys[0], keys[1]);
}

TEST_F(RepaintTest, ACountDownsSecondRepaintsTheDigitsAlone) {
  ASSERT_NO_FATAL_FAILURE(reachCountDown());
  presenter->refresh();
  counter.handleQt();
  QWidget* top = presenter->renderer().widgetFor(*app::mainWindowControllerObj()->window());
  ASSERT_NE(top, nullptr);
  for (QMovie* movie : top->findChildren<QMovie*>()) movie->setPaused(true);  // the seconds alone
  // The first second the digits change on the screen; from the next on, they repaint alone.
  h->advance(1);
  presenter->refresh();
  counter.handleQt();
  for (int second = 0; second < 3; ++second) {
    SCOPED_TRACE(second);
    std::map<QLabel*, QString> texts;
    for (QLabel* label : top->findChildren<QLabel*>()) texts[label] = label->text();
    PaintsByWidget paints;
    h->advance(1);
    presenter->refresh();
    counter.handleQt();
    int changed = 0;
    for (auto [label, text] : texts) changed += label->text() != text;
    EXPECT_GE(changed, 1) << "no digits changed";
    for (auto [widget, count] : paints.counts) {
      auto* label = qobject_cast<QLabel*>(widget);
      const bool itsTextChanged = label && texts.count(label) && label->text() != texts[label];
      EXPECT_TRUE(itsTextChanged) << widget->metaObject()->className() << " "
                                  << widget->objectName().toStdString() << " was painted " << count
                                  << " times";
    }
  }
}

TEST_F(RepaintTest, ACountDownIsPaintedOnceForEachTick) {
  ASSERT_NO_FATAL_FAILURE(reachCountDown());
  int paints = paintsOver(10);
  EXPECT_GE(paints, 9);
  EXPECT_LE(paints, 11 + counter.frames);
}

}  // namespace
