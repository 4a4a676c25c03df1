#pragma once
// The layout of a screen that covers a display: its content in one centred column, sized for the
// display it is on, so it reads at a distance on a large screen and still fits a small one.
//
// Promises (ScreenColumn, made by layOutOnScreen):
//  - The root's views at the time of the call move into the column, which sits centred in the
//    root. Their order down the column is their order of design top edges (highest first);
//    views whose design frames share height stand side by side in one row (a Cancel and an OK).
//    Hidden views take no room. A plain view or box with subviews is a column of its own inside.
//  - Sizes come from ScreenMetrics for the root's height: every text gets the font of its role
//    (an identifier ending in "Title" a title, "SubTitle" a subtitle, "Timer" a timer, else body
//    text), centred; a label is as wide as the column and as tall as its wrapped text; a button
//    at least the main button's size and as wide as its title; a list shows up to
//    `listRows` rows and scrolls the rest; images and videos shrink when the column would
//    otherwise not fit the root.
//  - It lays out again when the root's size changes and when a text, title, image or visibility
//    inside it changes, so texts set later still fit.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace app {

// Model-side sizes of the house look, in points of a 1080-line display; forHeight scales them.
struct ScreenMetrics {
  double title = 46;
  double subtitle = 30;
  double timer = 72;
  double body = 26;
  double button = 26;
  double buttonHeight = 68;
  double buttonWidth = 340;
  double buttonPadding = 64;  // beside a button's title, both sides together
  double field = 30;
  double fieldWidth = 220;
  double popUpWidth = 440;
  double rowHeight = 46;
  int listRows = 5;
  double imageScale = 1.6;  // a design image's size on a 1080-line display
  double videoWidth = 860;  // 16:9
  double spacing = 26;
  double columnWidth = 1100;
  double columnShare = 0.8;  // of the root's width at most
  double margin = 40;        // kept free above and below the column

  // The metrics for a root `height` points tall (never below 0.65 of the 1080-line sizes).
  static ScreenMetrics forHeight(double height);
  // The wrapped height of `text` at `fontSize` in `width` (a generous estimate: a wide average
  // glyph, one line's leading).
  static double textHeight(const std::string& text, double fontSize, double width);
  static double textWidth(const std::string& text, double fontSize);
};

class ScreenColumn : public ui::View {
 public:
  using ui::View::View;
  // The height a view takes in the column, asked at every layout (an image whose height a mode
  // sets), in points of a 1080-line display.
  void setPreferredHeight(const ui::View& view, std::function<double()> height);
  void layout() override;
  void contentDidChange(ui::View& changed) override;

 private:
  friend std::shared_ptr<ScreenColumn> layOutOnScreen(ui::View& root);
  struct Placer;
  std::unordered_map<const ui::View*, ui::Rect> design_;
  std::unordered_map<const ui::View*, std::function<double()>> preferred_;
  bool laying_ = false;
};

// Moves the root's views into a ScreenColumn (see above) and lays it out at once.
std::shared_ptr<ScreenColumn> layOutOnScreen(ui::View& root);

}  // namespace app
