/*
 * Checks the values and user actions of text fields and buttons, and the plain values of colours
 * and images. Controls are made without a window or a host and driven directly: userTyped() and
 * performClick() stand for the user, setters for the program. The tests hold the two apart, since
 * only the user's side may call the change delegate or a button's action.
 */
#include "platform/ui/control.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/ui/button.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/secure_text_field.h"
#include "platform/ui/text_field.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::Button;
using ui::ButtonKind;
using ui::ControlState;
using ui::TextField;

TEST(TextFieldValue, IntegerIsTheNumberTheTextBeginsWith) {
  struct Case {
    const char* text;
    long long value;
  };
  // Leading blanks and one sign are accepted, then digits up to the first other character: "3.9"
  // gives 3. The sign must touch a digit, so "- 3" gives 0. Numbers out of range stop at the
  // limits of long long instead of wrapping.
  for (const Case& c : {Case{"12a", 12}, Case{"abc", 0}, Case{" -3", -3}, Case{"", 0}, Case{"+7", 7},
                        Case{"-", 0}, Case{"\t 42 ", 42}, Case{"3.9", 3}, Case{"- 3", 0}, Case{"a12", 0},
                        Case{"99999999999999999999", LLONG_MAX}, Case{"-99999999999999999999", LLONG_MIN}}) {
    TextField f(c.text);
    EXPECT_EQ(f.integerValue(), c.value) << '"' << c.text << '"';
  }
}

TEST(TextFieldValue, OnlyTheUsersTypingCallsTheChangeDelegate) {
  auto f = TextField::field("old");
  int changes = 0;
  std::string seen;
  f->onTextChange = [&](TextField& field) {
    ++changes;
    seen = field.stringValue();
  };
  f->setStringValue("from code");
  f->setAttributedStringValue(ui::AttributedString("styled"));
  EXPECT_EQ(changes, 0);

  // Typing replaces the styled text set above with plain text, so the attributed value must be
  // gone as well.
  EXPECT_TRUE(f->userTyped("25"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen, "25");
  EXPECT_EQ(f->integerValue(), 25);
  EXPECT_FALSE(f->hasAttributedStringValue());

  // A disabled field and a label both refuse typing, and a refused attempt leaves the text and the
  // count of changes as they were.
  f->setEnabled(false);
  EXPECT_FALSE(f->userTyped("x"));
  auto label = TextField::label("fixed");
  EXPECT_FALSE(label->userTyped("x"));
  EXPECT_EQ(label->stringValue(), "fixed");
  EXPECT_EQ(changes, 1);
}

TEST(TextFieldValue, SecureFieldShowsBulletsAndRefusesCopy) {
  ui::SecureTextField f;
  f.userTyped("pässword");
  // Eight bullets for eight characters: the ä takes two bytes in UTF-8, so counting bytes would
  // show nine.
  EXPECT_EQ(f.displayText(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  // A known value on the pasteboard shows that the refused copy did not touch it, not even to
  // empty it.
  ui::Pasteboard::general().setString("before");
  f.tryToPerform("selectAll:", nullptr);
  EXPECT_FALSE(f.tryToPerform("copy:", nullptr));
  EXPECT_EQ(ui::Pasteboard::general().string(), "before");
}

TEST(TextFieldValue, EditActionsWorkOnTheSelection) {
  auto f = TextField::field("hello world");
  int changes = 0;
  f->onTextChange = [&](TextField&) { ++changes; };
  // Location 6 and length 5 select "world". After the cut the insertion point is at the end, and
  // it moves behind each pasted text, so the second paste appends instead of replacing the first.
  // One cut and two pastes make three changes.
  f->setSelectedRange({6, 5});
  EXPECT_TRUE(f->tryToPerform("cut:", nullptr));
  EXPECT_EQ(f->stringValue(), "hello ");
  EXPECT_EQ(ui::Pasteboard::general().string(), "world");
  EXPECT_TRUE(f->tryToPerform("paste:", nullptr));
  EXPECT_TRUE(f->tryToPerform("paste:", nullptr));
  EXPECT_EQ(f->stringValue(), "hello worldworld");
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(f->tryToPerform("undo:", nullptr));
}

TEST(ButtonClick, CheckBoxTogglesOnlyWhenEnabled) {
  Button box("Remind me", ButtonKind::checkBox);
  int actions = 0;
  box.setAction([&](ui::Control&) { ++actions; });
  EXPECT_TRUE(box.performClick());
  EXPECT_EQ(box.state(), ControlState::on);
  EXPECT_TRUE(box.performClick());
  EXPECT_EQ(box.state(), ControlState::off);
  box.setEnabled(false);
  EXPECT_FALSE(box.performClick());
  EXPECT_EQ(box.state(), ControlState::off);
  // Two clicks went through; the refused one on the disabled box neither toggled it nor sent the
  // action.
  EXPECT_EQ(actions, 2);
}

TEST(ButtonClick, RadioTurnsOnAndItsSiblingsOff) {
  auto group = ui::View::make();
  auto a = Button::make("A", ButtonKind::radio), b = Button::make("B", ButtonKind::radio);
  auto push = Button::make("Push");
  group->addSubview(a);
  group->addSubview(b);
  group->addSubview(push);
  a->performClick();
  b->performClick();
  // A second click on a radio button that is on leaves it on, unlike a check box. The push button
  // shares the superview but is no radio button, so its click changes neither its own state nor
  // B's.
  b->performClick();
  EXPECT_EQ(a->state(), ControlState::off);
  EXPECT_EQ(b->state(), ControlState::on);
  push->performClick();
  EXPECT_EQ(push->state(), ControlState::off);
  EXPECT_EQ(b->state(), ControlState::on);
}

TEST(ButtonClick, AttributedTitleGivesThePlainTitle) {
  Button b;
  ui::AttributedString s;
  s.alignment = ui::TextAlignment::center;
  s.append(ui::TextRun{"Skip", ui::Color::secondaryLabel(), std::nullopt, true});
  s.appendAttachment(ui::Image::named("clock22"));
  b.setAttributedTitle(s);
  EXPECT_EQ(b.title(), std::string("Skip") + ui::kAttachmentCharacter);
  EXPECT_EQ(b.displayText(), b.title());
  // Four letters and one character for the attachment make five.
  EXPECT_EQ(s.length(), 5u);
  b.setTitle("Plain");
  EXPECT_FALSE(b.attributedTitle().has_value());
}

TEST(Colors, NamedAndRgbaComponents) {
  EXPECT_EQ(ui::Color::clear().components(), (ui::Rgba{0, 0, 0, 0}));
  EXPECT_EQ(ui::Color::white().components(), (ui::Rgba{1, 1, 1, 1}));
  EXPECT_EQ(ui::Color::systemBlue().description(), "systemBlue");
  // 128 / 255 is 0.50196, which the description rounds to three decimals.
  EXPECT_EQ(ui::Color::rgb255(255, 0, 128).description(), "rgba(1,0,0.502,1)");
  EXPECT_EQ(ui::Color::red().withAlphaComponent(0.5), ui::Color::rgba(1, 0, 0, 0.5));
  EXPECT_NE(ui::Color::black(), ui::Color::rgba(0, 0, 0, 1)) << "a named colour is not its components";
}

TEST(Images, FileImagesOfGifsAnimate) {
  // The extension is matched without regard to case.
  EXPECT_TRUE(ui::Image::file("/res/Loading.GIF").animated);
  EXPECT_FALSE(ui::Image::file("/res/clock.png").animated);
  EXPECT_EQ(ui::Image::system("NSTouchBarPlayTemplate").description(), "system:NSTouchBarPlayTemplate");
}

}  // namespace
}  // namespace uitest
