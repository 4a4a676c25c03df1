// The column a screen covering a display is laid out in: sizes for the display's height, design
// order down the column, side-by-side rows, and a new layout when a text or a visibility changes.
#include "app/controls/screen_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace {

using app::ScreenMetrics;

// A 480x270 design: a title, a paragraph, and Cancel beside OK.
struct Screen {
  std::shared_ptr<ui::View> root = ui::View::make(ui::Rect(0, 0, 480, 270));
  std::shared_ptr<ui::TextField> title = ui::TextField::label("Log it");
  std::shared_ptr<ui::TextField> text = ui::TextField::label("How many?");
  std::shared_ptr<ui::Button> cancel = ui::Button::make("Cancel");
  std::shared_ptr<ui::Button> ok = ui::Button::make("OK");
  Screen() {
    title->setIdentifier("lblTitle");
    title->setFrame(ui::Rect(40, 200, 400, 30));
    text->setFrame(ui::Rect(40, 160, 400, 30));
    cancel->setFrame(ui::Rect(130, 40, 100, 32));
    ok->setFrame(ui::Rect(250, 40, 100, 32));
    // Added out of design order: the column goes by the design's top edges.
    for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{ok, text, cancel, title})
      root->addSubview(v);
  }
};

bool below(const ui::View& lower, const ui::View& upper) {
  return lower.frameInWindow().maxY() <= upper.frameInWindow().minY();
}

TEST(ScreenColumnTest, SizesForTheDisplayAndKeepsTheDesignsOrderAndRows) {
  for (double height : {1080.0, 768.0}) {
    SCOPED_TRACE(height);
    Screen s;
    s.root->setFrame(ui::Rect(0, 0, height * 16 / 9, height));
    auto column = app::layOutOnScreen(*s.root);
    const ScreenMetrics m = ScreenMetrics::forHeight(height);
    EXPECT_EQ(s.title->font(), ui::Font::boldSystem(m.title));
    EXPECT_EQ(s.text->font(), ui::Font::system(m.body));
    EXPECT_EQ(s.text->alignment(), ui::TextAlignment::center);
    EXPECT_TRUE(below(*s.text, *s.title));
    EXPECT_TRUE(below(*s.ok, *s.text));
    // Cancel and OK share a row, Cancel on the left as designed.
    EXPECT_EQ(s.cancel->frame().minY(), s.ok->frame().minY());
    EXPECT_LT(s.cancel->frame().maxX(), s.ok->frame().minX());
    EXPECT_GE(s.ok->frame().height(), m.buttonHeight);
    // Centred in the root.
    const ui::Rect c = column->frame();
    EXPECT_EQ(c.minX() + c.width() / 2, s.root->frame().width() / 2);
    EXPECT_EQ(c.minY() + c.height() / 2, height / 2);
  }
  EXPECT_GE(ScreenMetrics::forHeight(1080).title, 36);
  EXPECT_GE(ScreenMetrics::forHeight(1080).body, 20);
}

TEST(ScreenColumnTest, ALongerTextGrowsItsLabelAndAHiddenViewGivesUpItsRoom) {
  Screen s;
  s.root->setFrame(ui::Rect(0, 0, 1920, 1080));
  app::layOutOnScreen(*s.root);
  const double oneLine = s.text->frame().height();
  s.text->setStringValue(std::string(60, 'x') + " " + std::string(300, 'y'));
  EXPECT_GT(s.text->frame().height(), 3 * oneLine);
  EXPECT_TRUE(below(*s.ok, *s.text));
  EXPECT_TRUE(below(*s.text, *s.title));

  const double textTop = s.text->frameInWindow().maxY();
  s.title->setHidden(true);
  EXPECT_GT(s.text->frameInWindow().maxY(), textTop);
}

// A column that keeps its top: a control that appears or goes moves nothing above it; one that
// would reach past the bottom margin moves up as far as it must; the next showing starts centred.
TEST(ScreenColumnTest, TheTopStaysWhileAControlAppearsOrGoes) {
  Screen s;
  auto note = ui::TextField::label("Saved.");
  note->setFrame(ui::Rect(40, 100, 400, 30));
  note->setHidden(true);
  s.root->addSubview(note);
  s.root->setFrame(ui::Rect(0, 0, 1920, 1080));
  auto column = app::layOutOnScreen(*s.root, app::ColumnTop::kept);
  const double titleTop = s.title->frameInWindow().maxY();
  note->setHidden(false);
  EXPECT_EQ(s.title->frameInWindow().maxY(), titleTop);
  EXPECT_TRUE(below(*note, *s.text));
  note->setHidden(true);
  EXPECT_EQ(s.title->frameInWindow().maxY(), titleTop);

  const ScreenMetrics m = ScreenMetrics::forHeight(1080);
  note->setStringValue(std::string(600, 'w'));
  note->setHidden(false);
  EXPECT_GT(s.title->frameInWindow().maxY(), titleTop) << "too tall to stay";
  EXPECT_EQ(column->frame().minY(), m.margin) << "up as far as it must";

  note->setHidden(true);
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1920, 1080), ui::StyleMask::borderless);
  window->setContentView(s.root);
  const ui::Rect c = column->frame();
  EXPECT_EQ(c.minY() + c.height() / 2, 540) << "centred again in a window";
}

// Placed for all it may show: a tall text that appears later fits below, and nothing moves.
TEST(ScreenColumnTest, PlacedForAllItMayShowNothingMovesWhenItShows) {
  Screen s;
  auto note = ui::TextField::label(std::string(600, 'w'));
  note->setFrame(ui::Rect(40, 100, 400, 30));
  note->setHidden(true);
  s.root->addSubview(note);
  s.root->setFrame(ui::Rect(0, 0, 1920, 1080));
  auto column = app::layOutOnScreen(*s.root, app::ColumnTop::roomForAll);
  const double titleTop = s.title->frameInWindow().maxY();
  EXPECT_GT(titleTop, 540 + s.title->frame().height()) << "above the middle, with room below";
  note->setHidden(false);
  EXPECT_EQ(s.title->frameInWindow().maxY(), titleTop);
  EXPECT_GE(s.ok->frameInWindow().minY(), app::ScreenMetrics::forHeight(1080).margin);
}

// Panels that take turns in one place keep the room of the tallest: the header never moves,
// whichever shows.
TEST(ScreenColumnTest, ViewsTakingTurnsKeepTheRoomOfTheTallest) {
  Screen s;
  auto shortPanel = std::make_shared<ui::Box>(ui::Rect(40, 90, 400, 60));
  auto tallPanel = std::make_shared<ui::Box>(ui::Rect(40, 90, 400, 60));
  shortPanel->addSubview(ui::TextField::label("One line"));
  for (int i = 0; i < 4; ++i) {
    auto line = ui::TextField::label("Line " + std::to_string(i));
    line->setFrame(ui::Rect(0, 40 - 10 * i, 400, 10));
    tallPanel->addSubview(line);
  }
  for (const auto& panel : {shortPanel, tallPanel}) {
    panel->setHidden(true);
    s.root->addSubview(panel);
  }
  s.root->setFrame(ui::Rect(0, 0, 1920, 1080));
  auto column = app::layOutOnScreen(*s.root);
  column->keepRoomForTallest({shortPanel.get(), tallPanel.get()});
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1920, 1080), ui::StyleMask::borderless);
  window->setContentView(s.root);
  const double titleTop = s.title->frameInWindow().maxY();
  const double okTop = s.ok->frameInWindow().maxY();
  for (auto* shown : {shortPanel.get(), tallPanel.get(), static_cast<ui::Box*>(nullptr)}) {
    shortPanel->setHidden(shown != shortPanel.get());
    tallPanel->setHidden(shown != tallPanel.get());
    EXPECT_EQ(s.title->frameInWindow().maxY(), titleTop);
    EXPECT_EQ(s.ok->frameInWindow().maxY(), okTop);
    if (shown) {
      EXPECT_TRUE(below(*shown, *s.text));
      EXPECT_TRUE(below(*s.ok, *shown));
    }
  }
  EXPECT_GT(tallPanel->frame().height(), shortPanel->frame().height());
}

// Two texts side by side read as one line: each keeps its own alignment, and texts that face each
// other stand a word space apart, the line centred, also after a text changes.
TEST(ScreenColumnTest, TextsSideBySideKeepTheirAlignment) {
  Screen s;
  auto words = ui::TextField::label("Please email");
  words->setFrame(ui::Rect(40, 100, 190, 20));
  words->setAlignment(ui::TextAlignment::right);
  auto address = ui::TextField::label("support@example.com");
  address->setFrame(ui::Rect(250, 100, 190, 20));
  address->setAlignment(ui::TextAlignment::left);
  s.root->addSubview(words);
  s.root->addSubview(address);
  s.root->setFrame(ui::Rect(0, 0, 1920, 1080));
  auto column = app::layOutOnScreen(*s.root);
  EXPECT_EQ(words->alignment(), ui::TextAlignment::right);
  EXPECT_EQ(address->alignment(), ui::TextAlignment::left);
  EXPECT_EQ(words->frame().minY(), address->frame().minY());
  EXPECT_EQ(s.title->alignment(), ui::TextAlignment::center);

  const double body = ScreenMetrics::forHeight(1080).body;
  for (const char* text : {"support@example.com", "help-with-a-much-longer-name@support.example.com"}) {
    SCOPED_TRACE(text);
    address->setStringValue(text);
    const ui::Rect w = words->frame(), a = address->frame();
    EXPECT_EQ(w.width(), ScreenMetrics::textWidth("Please email", body));
    EXPECT_EQ(a.width(), ScreenMetrics::textWidth(text, body));
    EXPECT_EQ(a.minX() - w.maxX(), ScreenMetrics::textWidth(" ", body));
    EXPECT_EQ(w.minX() + a.maxX(), column->frame().width());
    EXPECT_EQ(w.height(), a.height());
  }
}

// A label's text changing after the layout: whether or not its size changes, and whatever the
// screen did to the label before, the column ends as a fresh layout of the same screen.
TEST(ScreenColumnTest, AChangedTextEndsAsAFreshLayoutOfTheSameScreen) {
  struct Case {
    const char* name;
    std::function<void(ui::TextField&)> before;  // what the screen did to the label first
    std::string text;
  };
  const std::string wrapping = std::string(60, 'x') + " " + std::string(300, 'y');
  const Case cases[] = {
      {"sameSize", [](ui::TextField&) {}, "How much?"},
      {"wraps", [](ui::TextField&) {}, wrapping},
      {"fontSetBefore", [](ui::TextField& l) { l.setFont(ui::Font::system(9)); }, "How much?"},
      {"leftAlignedBefore", [](ui::TextField& l) { l.setAlignment(ui::TextAlignment::left); }, "How much?"},
      {"oneLineBefore", [](ui::TextField& l) { l.maximumNumberOfLines = 1; }, "How much?"},
      {"hiddenBefore", [](ui::TextField& l) { l.setHidden(true); }, "How much?"},
  };
  // The frames of what shows, and the label's look.
  auto state = [](Screen& s, const ui::View& column) {
    std::vector<ui::Rect> frames{column.frame()};
    for (const ui::View* v : {static_cast<ui::View*>(s.title.get()), static_cast<ui::View*>(s.text.get()),
                              static_cast<ui::View*>(s.cancel.get()), static_cast<ui::View*>(s.ok.get())})
      if (!v->isHidden()) frames.push_back(v->frame());
    std::optional<std::tuple<ui::Font, ui::TextAlignment, int>> look;
    if (!s.text->isHidden())
      look = std::tuple(s.text->font(), s.text->alignment(), s.text->maximumNumberOfLines);
    return std::pair(frames, look);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen changed;
    changed.root->setFrame(ui::Rect(0, 0, 1920, 1080));
    auto column = app::layOutOnScreen(*changed.root);
    c.before(*changed.text);
    changed.text->setStringValue(c.text);

    Screen fresh;
    fresh.root->setFrame(ui::Rect(0, 0, 1920, 1080));
    fresh.text->setHidden(changed.text->isHidden());
    fresh.text->setStringValue(c.text);
    auto freshColumn = app::layOutOnScreen(*fresh.root);
    EXPECT_EQ(state(changed, *column), state(fresh, *freshColumn));
  }
}

TEST(ScreenColumnTest, TextHeightWrapsAtTheWidthAndBreaksAWordLongerThanALine) {
  const double line = ScreenMetrics::textHeight("a", 20, 400);
  EXPECT_GT(line, 20);
  EXPECT_EQ(ScreenMetrics::textHeight("one two three", 20, 400), line);
  EXPECT_GT(ScreenMetrics::textHeight(std::string(200, 'a'), 20, 400), 3 * line - 20);
  EXPECT_GT(ScreenMetrics::textHeight("one\ntwo", 20, 400), line);
}

}  // namespace
