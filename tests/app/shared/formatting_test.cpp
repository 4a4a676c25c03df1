/*
 * Checks the small text helpers shared by the interface: durations in words, templates with
 * placeholders, icon tokens turned into attachments, and colours to and from hexadecimal text.
 * Most tests run a table of inputs against exact results. The template functions take their
 * pattern from global variables, so those tests reset the program state before and after
 * themselves. The duration helper feeds the templates, which is why a number of seconds passed to
 * a template comes out as "1 minute".
 */
#include "app/shared/formatting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shared/state.h"

namespace app {
namespace {

// Below 60 the number stands with "seconds", even for 1 and for negative values. From 60 on only
// whole minutes count and they never turn into hours: 7322 / 60 is 122, and the 2 seconds left are
// dropped.
TEST(GetStringTime, SecondsThenMinutes) {
  struct Case {
    int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "0 seconds"},     {1, "1 seconds"},     {59, "59 seconds"},    {-5, "-5 seconds"},
      {60, "1 minute"},     {119, "1 minute"},    {120, "2 minutes"},    {179, "2 minutes"},
      {3599, "59 minutes"}, {3600, "60 minutes"}, {7322, "122 minutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(getStringTime(c.seconds), c.expected);
  }
}

// The templates are globals that these tests overwrite. The reset before gives the built-in texts,
// the one after keeps a test's templates from reaching later tests.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override { resetProgramState(); }
  void TearDown() override { resetProgramState(); }
};

TEST_F(TemplateTest, StartButtonWithTheBuiltInTemplate) {
  EXPECT_EQ(getstartActivityButtonText(90, "Push-ups"), "Start 1 minute Push-ups");
  // An empty name is filled in like any other, so the blank before the placeholder stays at the
  // end.
  EXPECT_EQ(getstartActivityButtonText(30, ""), "Start 30 seconds ");
}

TEST_F(TemplateTest, BreakTitleFillsTimeAndActivity) {
  startBreakActivityTitleText = "It\u2019s time for a break. Do <TIME> of <ACTIVITY>.";
  EXPECT_EQ(getStartBreakActivityTitleText(120, "Squats"),
            "It\u2019s time for a break. Do 2 minutes of Squats.");
}

// Time goes in first and the name second, and inserted text is not searched again. A name that
// reads "<TIME>" therefore stays as it is, and the name "<NAME>" does not replace itself without
// end.
TEST_F(TemplateTest, ReplacementsAreExactCaseSensitiveAndTimeFirst) {
  struct Case {
    const char* tmpl;
    const char* name;
    const char* button;  // with startActivityButtonText = tmpl
    const char* title;   // with startBreakActivityTitleText = tmpl
  } cases[] = {
      {"<TIME> <TIME> <NAME><NAME>", "x", "1 minute 1 minute xx", "1 minute 1 minute <NAME><NAME>"},
      {"<time> <Name> <ACTIVITY>", "x", "<time> <Name> <ACTIVITY>", "<time> <Name> x"},
      {"no placeholder", "x", "no placeholder", "no placeholder"},
      {"<NAME>|<ACTIVITY>", "<TIME>", "<TIME>|<ACTIVITY>", "<NAME>|<TIME>"},
      {"<NAME>", "<NAME>", "<NAME>", "<NAME>"},
      {"<TIM<TIME>E>", "x", "<TIM1 minuteE>", "<TIM1 minuteE>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    // Both globals get the same pattern to show that each function knows only its own name
    // placeholder: the button fills <NAME>, the title <ACTIVITY>, and the other one is left
    // standing.
    startActivityButtonText = c.tmpl;
    startBreakActivityTitleText = c.tmpl;
    EXPECT_EQ(getstartActivityButtonText(60, c.name), c.button);
    EXPECT_EQ(getStartBreakActivityTitleText(60, c.name), c.title);
  }
}

// One run per element: the text of a text run, or "[icon]" for the clock attachment.
std::vector<std::string> shape(const ui::AttributedString& s) {
  // Reduces the runs to plain texts so that a failed comparison prints readably and shows where a
  // text was split.
  std::vector<std::string> out;
  for (const ui::TextRun& r : s.runs) out.push_back(r.attachment ? "[icon]" : r.text);
  return out;
}

TEST(AttechIconWithString, EveryExactIconTokenBecomesOneClock) {
  using V = std::vector<std::string>;
  // No empty runs appear: neighbouring tokens give two icons with nothing between them, a token at
  // either end adds no empty text, and an empty input gives no run at all.
  struct Case {
    const char* text;
    V runs;
  } cases[] = {
      {"icon <icon>", V{"icon ", "[icon]"}},
      {"<icon> first", V{"[icon]", " first"}},
      {"a<icon><icon>b", V{"a", "[icon]", "[icon]", "b"}},
      {"<ICON>", V{"<ICON>"}},
      {"plain text", V{"plain text"}},
      {"<icon>", V{"[icon]"}},
      {"", V{}},
      {"<icon", V{"<icon"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui::AttributedString s = attechIconWithString(c.text);
    EXPECT_EQ(shape(s), c.runs);
    // Centring belongs to the whole string, so it holds even when there are no runs.
    EXPECT_EQ(s.alignment, ui::TextAlignment::center);
    for (const ui::TextRun& r : s.runs) {
      if (r.attachment) {
        EXPECT_EQ(*r.attachment, ui::Image::named("clock22"));
      } else {
        EXPECT_EQ(r.foregroundColor, ui::Color::label());
      }
    }
  }
}

// 0.5 * 255 is 127.5, which is cut to 127 or 7F, where rounding would give 80. The row made from
// 0xD0, 0x96 and 0x3C guards the other side: dividing by 255 and multiplying again must not lose a
// step to the cut.
TEST(GetColorString, ComponentsTimes255Truncated) {
  struct Case {
    ui::Color color;
    const char* expected;
  } cases[] = {
      {ui::Color::rgba(1, 1, 1), "FFFFFF"},
      {ui::Color::rgba(0, 0, 0), "000000"},
      {ui::Color::rgba(0.5, 0.5, 0.5), "7F7F7F"},
      {ui::Color::rgba(1, 0, 0), "FF0000"},
      {ui::Color::rgb255(0xD0, 0x96, 0x3C), "D0963C"},
      {ui::Color::white(), "FFFFFF"},
      {ui::Color::black(), "000000"},
      {ui::Color::rgba(1.5, -0.25, 2, 0.3), "FF00FF"},  // extended range clamped, alpha ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color.description());
    EXPECT_EQ(getColorString(c.color), c.expected);
  }
}

// Colour texts as the focus types store them: one hexadecimal number, every leading "#" skipped.
TEST(ColorFromHexText, OneHexNumberLeadingHashesSkippedElseBlack) {
  // A wrong text gives black and not an error. "F#F" reads as 0x0F because the second hash ends
  // the scan, and ten digits of F exceed the number's range and stay at all ones, which is white.
  struct Case {
    const char* text;
    ui::Rgba expected;
  } cases[] = {
      {"D0963C", {208 / 255.0, 150 / 255.0, 60 / 255.0, 1}},
      {"#D0963C", {208 / 255.0, 150 / 255.0, 60 / 255.0, 1}},
      {"##d0963c", {208 / 255.0, 150 / 255.0, 60 / 255.0, 1}},
      // Three digits are one small number, not a short form.
      {"ABC", {0, 0x0A / 255.0, 0xBC / 255.0, 1}},
      {"#ABC", {0, 0x0A / 255.0, 0xBC / 255.0, 1}},
      {"FF0000zz", {1, 0, 0, 1}},  // the scan stops at the first other character
      {"12345678", {0x34 / 255.0, 0x56 / 255.0, 0x78 / 255.0, 1}},  // bits above 23 dropped
      {"FFFFFFFFFF", {1, 1, 1, 1}},                                 // too large: all ones
      {"00FF00", {0, 1, 0, 1}},
      {"#00FF00", {0, 1, 0, 1}},
      {"##00FF00", {0, 1, 0, 1}},
      {"zz0000", {0, 0, 0, 1}},
      {"not hex", {0, 0, 0, 1}},
      {"", {0, 0, 0, 1}},
      {"###", {0, 0, 0, 1}},
      {" FF0000", {0, 0, 0, 1}},         // no blanks skipped
      {"F#F", {0, 0, 0x0F / 255.0, 1}},  // only leading hashes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ui::Rgba got = colorFromHexText(c.text).components();
    EXPECT_DOUBLE_EQ(got.red, c.expected.red);
    EXPECT_DOUBLE_EQ(got.green, c.expected.green);
    EXPECT_DOUBLE_EQ(got.blue, c.expected.blue);
    EXPECT_DOUBLE_EQ(got.alpha, 1);
  }
}

}  // namespace
}  // namespace app
