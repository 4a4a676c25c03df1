// A moving image on a real X server (Qt's X11 platform, in a child process on an X server of the
// test's own): what the server shows where the image stands is what Qt draws for the window, at
// each frame, tinted or stretched, after what lies beneath it changed and at twice the device
// pixels; what the image keeps on the server goes when the image is hidden or goes; and a still
// image keeps nothing there.
#include <gtest/gtest.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMovie>
#include <QStyle>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/desktop/renderer.h"
#include "platform/desktop/style.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"
#include "tests/desktop/changes_beneath.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/window_manager.h"

namespace desktoptest {
namespace {

using desktop::Renderer;

TEST(ServerFrames, AMovingImageShowsOnTheServerWhatQtDrawsAndLeavesNothingThere) {
  runUnderWindowManager("ServerFramesChild.*");
}

TEST(ServerFrames, AMovingImageShowsOnTheServerWhatQtDrawsAtTwiceTheDevicePixels) {
  runUnderWindowManager("ServerFramesChild.*", {"QT_SCALE_FACTOR=2"});
}

xcb_connection_t* qtConnection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

class ServerFramesChild : public DesktopTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv(kWindowManagerDisplay);
    if (!display) GTEST_SKIP() << "run by ServerFrames in a process of its own";
    ensureQt(/*onDisplay=*/true);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    DesktopTest::SetUp();
    started_ = true;
    desktop::houseStyle().applyTo(*qApp);
    look_ = xcb_connect(display, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(look_));
  }
  void TearDown() override {
    if (look_) xcb_disconnect(look_);
    if (started_) DesktopTest::TearDown();
    if (!HasFailure() && std::getenv(kWindowManagerDone)) reportPassedUnderWindowManager();
  }

  // Until the server has done what Qt asked of it so far.
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    free(xcb_get_input_focus_reply(qtConnection(), xcb_get_input_focus(qtConnection()), nullptr));
  }

  // The window's pixels as the server shows them, child windows included.
  QImage onServer(const QWidget& top) {
    const QSize size = top.size() * top.devicePixelRatioF();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        look_,
        xcb_get_image(look_, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(top.winId()), 0, 0,
                      static_cast<uint16_t>(size.width()), static_cast<uint16_t>(size.height()), ~0u),
        nullptr);
    if (!reply) return {};  // not mapped yet
    QImage image(xcb_get_image_data(reply), size.width(), size.height(), QImage::Format_RGB32);
    QImage copy = image.copy();
    free(reply);
    return copy;
  }

  // Until Qt has drawn the window (white at its corner) and put it on the server.
  void putOnServer(const QWidget& top) {
    for (int i = 0; i < 200; ++i) {
      settle();
      const QImage there = onServer(top);
      if (!there.isNull() && there.pixel(2, 2) == qRgb(255, 255, 255)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the window never showed on the server";
  }

  // The windows the server has inside `top`'s.
  int childWindows(const QWidget& top) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(look_, xcb_query_tree(look_, static_cast<xcb_window_t>(top.winId())), nullptr);
    const int n = tree ? xcb_query_tree_children_length(tree) : -1;
    free(tree);
    return n;
  }

  // How many pixmaps the program holds on the server.
  int pixmapsHeld() {
    const uint32_t client = xcb_get_setup(qtConnection())->resource_id_base;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(look_, xcb_intern_atom(look_, 1, 6, "PIXMAP"), nullptr);
    xcb_res_query_client_resources_reply_t* r =
        xcb_res_query_client_resources_reply(look_, xcb_res_query_client_resources(look_, client), nullptr);
    int count = -1;
    if (atom && r) {
      count = 0;
      for (auto it = xcb_res_query_client_resources_types_iterator(r); it.rem; xcb_res_type_next(&it))
        if (it.data->resource_type == atom->atom) count = static_cast<int>(it.data->count);
    }
    free(atom);
    free(r);
    return count;
  }

  // The window as widgets made afresh draw it through Qt, with `gif` at `frame`. Drawn hidden:
  // shown, its window and the window manager's frame for it would lie a while over the window
  // looked at.
  static QImage qtDrawing(ui::Window& window, ui::ImageView& gif, int frame) {
    window.orderOut();
    Renderer again;
    QWidget* other = again.render(window);
    window.makeKeyAndOrderFront();
    EXPECT_FALSE(other->isVisible());
    again.widgetFor(gif)->findChild<QMovie*>()->jumpToFrame(frame);
    return other->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The first window the server has inside `top`'s; none: XCB_WINDOW_NONE.
  xcb_window_t childWindow(const QWidget& top) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(look_, xcb_query_tree(look_, static_cast<xcb_window_t>(top.winId())), nullptr);
    const xcb_window_t first = tree && xcb_query_tree_children_length(tree) > 0
                                   ? xcb_query_tree_children(tree)[0]
                                   : xcb_window_t{XCB_WINDOW_NONE};
    free(tree);
    return first;
  }

  xcb_connection_t* look_ = nullptr;
  bool started_ = false;
};

TEST_F(ServerFramesChild, WhatTheServerShowsIsWhatQtDraws) {
  for (const ChangeBeneath& c : kChangesBeneath) {
    SCOPED_TRACE(c.name);
    Renderer renderer;
    // At the screen's top: the server gives the pixels of a window only where it is on the screen.
    auto window = shownWindow(ui::Rect(0, 1080 - 300, 400, 300));
    Beneath scene = cardIn(*window);
    auto gif = walkingMascotOn(*scene.card);
    if ((&c - kChangesBeneath) % 2 == 1) {  // every other case tinted and stretched to its frame
      gif->contentTintColor = ui::Color::rgb255(200, 60, 0);
      gif->imageScaling = 1;
    }
    gif->setHidden(true);
    QWidget* top = renderer.render(*window);
    putOnServer(*top);  // Qt's own pixmap for it made
    // What the window holds on the server without the image.
    const int pixmapsBefore = pixmapsHeld();
    ASSERT_GE(pixmapsBefore, 0) << "the X server answers no X-Resource query";
    gif->setHidden(false);
    renderer.render(*window);
    QWidget* shown = renderer.widgetFor(*gif);
    QMovie* movie = shown->findChild<QMovie*>();
    ASSERT_NE(movie, nullptr);
    movie->setPaused(true);  // frames come when the test asks
    for (int i = 0; i < 100 && childWindows(*top) < 1; ++i) {
      settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(childWindows(*top), 1) << "the frames are not kept by the server";
    const qreal ratio = top->devicePixelRatioF();
    auto mascot = [&] {
      const QRect at(shown->mapTo(top, QPoint(0, 0)), shown->size());
      return QRect(at.topLeft() * ratio, at.size() * ratio);
    };
    auto qtDraws = [&] { return qtDrawing(*window, *gif, movie->currentFrameNumber()); };
    auto sameAsQt = [&](int frame) {
      settle();
      const QImage server = onServer(*top).copy(mascot());
      const QImage qt = qtDraws();
      EXPECT_EQ(qt.size(), top->size() * ratio);
      if (server == qt.copy(mascot())) return true;
      ADD_FAILURE() << "frame " << frame << ": the server shows what Qt does not draw";
      return false;
    };

    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(movie->jumpToNextFrame());
      if (!sameAsQt(i)) break;
    }
    c.change(*window, scene);
    renderer.render(*window);
    settle();
    for (int i = 0; i < movie->frameCount() + 1; ++i) {
      ASSERT_TRUE(movie->jumpToNextFrame());
      if (!sameAsQt(i)) break;
    }
    EXPECT_EQ(childWindows(*top), 1) << "the frames are no longer kept by the server";
    EXPECT_GE(pixmapsHeld(), pixmapsBefore + movie->frameCount()) << "a frame is not on the server";

    // Hidden, the image keeps nothing on the server; nor once it is gone.
    gif->setHidden(true);
    renderer.render(*window);
    settle();
    EXPECT_EQ(childWindows(*top), 0);
    EXPECT_LE(pixmapsHeld(), pixmapsBefore) << "hidden, the image keeps its frames on the server";
    gif->setHidden(false);
    renderer.render(*window);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(movie->jumpToNextFrame());
      settle();
    }
    EXPECT_GT(pixmapsHeld(), pixmapsBefore);
    gif->removeFromSuperview();
    renderer.render(*window);
    settle();
    EXPECT_EQ(childWindows(*top), 0);
    EXPECT_LE(pixmapsHeld(), pixmapsBefore) << "gone, the image left its frames on the server";
    window->orderOut();
    renderer.render(*window);
    settle();
  }
}

TEST_F(ServerFramesChild, AStillImageIsDrawnByQtAlone) {
  Renderer renderer;
  auto window = shownWindow(ui::Rect(0, 1080 - 300, 400, 300));
  Beneath scene = cardIn(*window);
  auto still = std::make_shared<ui::ImageView>(ui::Rect(40, 40, 200, 180));
  still->setImage(ui::Image::named("clock22", true));
  still->imageScaling = 3;
  scene.card->addSubview(still);
  QWidget* top = renderer.render(*window);
  putOnServer(*top);
  EXPECT_EQ(childWindows(*top), 0);
  window->orderOut();
  renderer.render(*window);
}

// Another client destroys the window that keeps the frames (any client may, on the X server): the
// image moves on all the same, its frames kept by the server in a window made again.
TEST_F(ServerFramesChild, AFramesWindowAnotherClientDestroyedIsMadeAgain) {
  Renderer renderer;
  auto window = shownWindow(ui::Rect(0, 1080 - 300, 400, 300));
  Beneath scene = cardIn(*window);
  auto gif = walkingMascotOn(*scene.card);
  QWidget* top = renderer.render(*window);
  putOnServer(*top);
  QWidget* shown = renderer.widgetFor(*gif);
  QMovie* movie = shown->findChild<QMovie*>();
  ASSERT_NE(movie, nullptr);
  movie->setPaused(true);
  for (int i = 0; i < 100 && childWindows(*top) < 1; ++i) {
    ASSERT_TRUE(movie->jumpToNextFrame());
    settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const xcb_window_t frames = childWindow(*top);
  ASSERT_NE(frames, XCB_WINDOW_NONE) << "the frames are not kept by the server";
  xcb_destroy_window(look_, frames);
  free(xcb_get_input_focus_reply(look_, xcb_get_input_focus(look_), nullptr));
  ASSERT_EQ(childWindows(*top), 0);
  const qreal ratio = top->devicePixelRatioF();
  const QRect at(shown->mapTo(top, QPoint(0, 0)) * ratio, shown->size() * ratio);
  for (int i = 0; i < movie->frameCount() + 2; ++i) {
    ASSERT_TRUE(movie->jumpToNextFrame());
    settle();
  }
  // The next frames, as the server shows them and as Qt draws them.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(movie->jumpToNextFrame());
    settle();
    const QImage server = onServer(*top).copy(at);
    EXPECT_TRUE(server == qtDrawing(*window, *gif, movie->currentFrameNumber()).copy(at))
        << "frame " << movie->currentFrameNumber() << ": the image stands still";
  }
  EXPECT_EQ(childWindows(*top), 1) << "the frames' window was not made again";
  window->orderOut();
  renderer.render(*window);
  settle();
}

}  // namespace
}  // namespace desktoptest
