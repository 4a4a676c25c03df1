// The toggle switch: its geometry, a click's stretch and move, the "toggle" notification, and the
// setters that restyle it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/CToggleButton.h"
#include "platform/os/host.h"
#include "platform/os/notifications.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

class ToggleTest : public ::testing::Test {
 protected:
  ToggleTest() {
    os::Host::current().defaultCenter().addObserver(
        CToggleButton::toggleNotification, nullptr,
        [this](const os::Notification& n) { toggles.push_back(os::valueToJson(n.userInfo).dump()); });
    toggle->setFrameOrigin({50, 50});
    window->contentView()->addSubview(toggle);
    window->makeKeyAndOrderFront();
  }
  // A press and a release at a point of the window's content.
  void press(double x, double y) {
    ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseDown, {x, y}, window.get()));
  }
  void release(double x, double y) {
    ui::Application::shared().sendEvent(ui::Event::mouse(ui::EventType::leftMouseUp, {x, y}, window.get()));
  }
  const ui::Rect& knob() const { return toggle->knobView().frame(); }
  const ui::Layer& track() const { return *toggle->trackView().layer(); }

  support::Harness h{support::bareProgram()};
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 200, 120));
  std::shared_ptr<CToggleButton> toggle = CToggleButton::make();
  std::vector<std::string> toggles;
};

TEST_F(ToggleTest, ItIsBuiltAsATrackWithAKnobInsetByTheOutline) {
  EXPECT_EQ(toggle->frame(), ui::Rect(50, 50, 34, 16));
  EXPECT_EQ(toggle->trackView().frame(), ui::Rect(0, 0, 34, 16));
  EXPECT_EQ(track().cornerRadius, 8);
  EXPECT_EQ(track().borderWidth, 2);
  EXPECT_EQ(track().borderColor, ui::Color::lightGray());
  EXPECT_EQ(knob(), ui::Rect(2, 2, 12, 12));
  const ui::Layer& k = *toggle->knobView().layer();
  EXPECT_EQ(k.cornerRadius, 6);
  EXPECT_EQ(k.borderWidth, 2);
  EXPECT_EQ(k.shadowOffset, (ui::Size{0, -2}));
  EXPECT_EQ(toggle->radius(), 6);
}

TEST_F(ToggleTest, AClickStretchesTheKnobMovesItAcrossAndNotifiesOnce) {
  std::vector<bool> ended;
  toggle->callback = [&](bool on) { ended.push_back(on); };
  press(55, 58);  // on the knob: it passes the press to the switch
  EXPECT_EQ(knob(), ui::Rect(2, 2, 15, 12));
  release(150, 100);  // outside the switch: it still flips
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(knob(), ui::Rect(20, 2, 12, 12));
  EXPECT_EQ(track().borderWidth, 8);
  EXPECT_EQ(toggles, std::vector<std::string>{R"({"index":0,"isOn":true})"});
  EXPECT_FALSE(toggle->acceptsTouchEvents);
  h.advance(0.299);
  EXPECT_TRUE(ended.empty());
  h.advance(0.001);
  EXPECT_EQ(ended, std::vector<bool>{true});
  EXPECT_TRUE(toggle->acceptsTouchEvents);

  // Pressed while on, the knob grows toward the middle.
  press(80, 58);
  EXPECT_EQ(knob(), ui::Rect(17, 2, 15, 12));
  release(80, 58);
  EXPECT_EQ(knob(), ui::Rect(2, 2, 12, 12));
  EXPECT_EQ(track().borderWidth, 2);
  EXPECT_EQ(toggles.back(), R"({"index":0,"isOn":false})");
}

TEST_F(ToggleTest, CodeMovesTheSwitchSilentlyAndTagMinusOneIgnoresTheMouse) {
  toggle->setIsOn(true);
  EXPECT_EQ(knob(), ui::Rect(20, 2, 12, 12));
  EXPECT_TRUE(toggles.empty());

  toggle->statetag = -1;
  press(80, 58);
  release(80, 58);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(knob(), ui::Rect(20, 2, 12, 12));
  EXPECT_TRUE(toggles.empty());

  toggle->statetag = 3;
  press(80, 58);
  release(80, 58);
  EXPECT_EQ(toggles, std::vector<std::string>{R"({"index":3,"isOn":false})"});
}

TEST_F(ToggleTest, SettersRestyleAsTheyPromise) {
  const ui::Color red = ui::Color::systemRed(), blue = ui::Color::systemBlue();
  toggle->setHasToggleBorder(false);
  toggle->setToggleBorderWidth(5);
  EXPECT_EQ(toggle->knobView().layer()->borderWidth, 0);
  toggle->setHasToggleBorder(true);
  EXPECT_EQ(toggle->knobView().layer()->borderWidth, 5);

  toggle->setFillColor(red);  // off: nothing visible yet
  EXPECT_EQ(track().borderColor, ui::Color::lightGray());
  toggle->setIsOn(true);
  EXPECT_EQ(track().borderColor, red);
  toggle->setFillColor(blue);  // on: at once
  EXPECT_EQ(track().borderColor, blue);

  // A relayout colours the border with the outline colour, also while on.
  toggle->setOutlineColor(ui::Color::black());
  toggle->setFillColor(blue);
  toggle->setRadius(4);
  EXPECT_EQ(track().borderColor, ui::Color::black());
  EXPECT_EQ(track().cornerRadius, 4);
  EXPECT_EQ(toggle->knobView().layer()->cornerRadius, 2);
  EXPECT_EQ(track().borderWidth, 8);

  // A new outline resets the knob to the off inset, in either position, until the next move.
  toggle->setOutlineWidth(3);
  EXPECT_EQ(knob(), ui::Rect(3, 3, 10, 10));
  toggle->setIsOn(true);
  EXPECT_EQ(knob(), ui::Rect(21, 3, 10, 10));
  toggle->setIsOn(false);
  EXPECT_EQ(knob(), ui::Rect(3, 3, 10, 10));
  EXPECT_EQ(track().borderWidth, 3);
}

}  // namespace
}  // namespace app
