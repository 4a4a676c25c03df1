#pragma once
// The layout of a screen that covers a display: its content in one centred column, sized for the
// display it is on, so it reads at a distance on a large screen and still fits a small one.
//
// Promises (ScreenColumn, made by layOutOnScreen):
//  - The root's views at the time of the call move into the column, which sits centred in the
//    root. A column made with ColumnTop::kept is centred when it comes into a window (and when the
//    root's size changes), and once that main-queue turn is over its top edge stays where it is
//    while a control appears or goes, so nothing above the change moves; one that would reach
//    past the bottom margin moves up as far as it must, no further. With ColumnTop::roomForAll it
//    is placed as if every view in it showed, so whatever appears later fits below it without
//    moving anything. Their order down the column is their
//    order of design top edges (highest first); views whose design frames share height stand side by side in
//    one row (a Cancel and an OK), each text there keeping its own alignment; labels there whose texts face
//    each other (the first aligned right, the last left) read as one line: each as wide as its text, a word
//    space apart, the line centred. Hidden views take no room, but
//    views that take turns in one place (keepRoomForTallest: a reason's panels) keep the room of the tallest
//    of them, shown or not, at the place of the first. A plain view or box with subviews is a column of its
//    own inside, unless the screen lays it out itself (setOwnLayout): then it is as wide as the column and as
//    tall as that layout makes it.
//  - Sizes come from ScreenMetrics for the root's height: every text gets the font of its role
//    (an identifier ending in "Title" a title, "SubTitle" a subtitle, "Timer" a timer, else body
//    text), centred; a label is as wide as the column and as tall as its wrapped text; a field
//    being typed into and a text view take the body or field font, at least their design's size
//    on the display; a button at least the main button's size and as wide as its title; a pop-up
//    as wide as its widest item (within the column); a list
//    shows up to `listRows` rows and scrolls the rest; an image is drawn `scale` times its own
//    size on a display of more than 1080 lines (within its view, as a text grows there); images
//    and videos shrink when the column would otherwise not fit the root (a column that keeps its top shrinks
//    them as it is placed, and keeps them so while it shows).
//  - It lays out again when the root's size changes and when a text, title, image or visibility
//    inside it changes, so texts set later still fit; a label of its own whose new text measures
//    as the old one did leaves it as it is.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/font.h"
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
  double scale = 1;         // the display's lines against 1080 (as the sizes above are taken)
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

// Whether the column is centred after every change, or keeps its top while it shows (placed for
// what shows then, or for all it may show).
enum class ColumnTop { centred, kept, roomForAll };

class ScreenColumn : public ui::View {
 public:
  using ui::View::View;
  // The height a view takes in the column, asked at every layout (an image whose height a mode
  // sets), in points of a 1080-line display.
  void setPreferredHeight(const ui::View& view, std::function<double()> height);
  // The view's subviews are laid out by `layOut`, at every layout of the column: given the view
  // (already as wide as the column), that width and the metrics, it places them and returns the
  // view's height.
  using OwnLayout = std::function<double(ui::View& view, double width, const ScreenMetrics& metrics)>;
  void setOwnLayout(const ui::View& view, OwnLayout layOut);
  // `views` take turns in one place of the column: it keeps the room of the tallest.
  void keepRoomForTallest(std::vector<const ui::View*> views);
  void layout() override;
  void contentDidChange(ui::View& changed) override;
  void viewDidMoveToWindow() override;

 private:
  friend std::shared_ptr<ScreenColumn> layOutOnScreen(ui::View& root, ColumnTop top);
  struct Placer;
  std::unordered_map<const ui::View*, ui::Rect> design_;
  std::unordered_map<const ui::View*, std::function<double()>> preferred_;
  std::unordered_map<const ui::View*, OwnLayout> ownLayouts_;
  std::vector<std::vector<const ui::View*>> turns_;
  // What the last layout measured of each label: its font, whether it showed, and per measure
  // the width it was given, whether it stood in a row and the height it took.
  struct Measure {
    double maxWidth;
    bool inRow;
    double height;
    double textWidth;  // of the text it was as wide as; 0 when as wide as it was given
  };
  struct MeasuredLabel {
    ui::Font font;
    bool hidden = false;
    std::vector<Measure> measures;
  };
  std::unordered_map<const ui::View*, MeasuredLabel> labels_;
  // Whether the last layout still holds after `changed`'s text changed: a label of this column
  // that measures as it did, its look as the layout left it.
  bool stillFits(const ui::View& changed) const;
  // The column's top as far below the root's top, kept for the root's size it was placed in.
  std::optional<double> top_;
  ui::Size placedIn_;
  double flex_ = 1;  // how far its images were shrunk then
  bool keepsTop_ = false;
  bool roomForAll_ = false;
  // False from coming into a window until the end of that main-queue turn: the screen is still
  // being put together.
  bool settled_ = true;
  bool laying_ = false;
};

// Moves the root's views into a ScreenColumn (see above) and lays it out at once.
std::shared_ptr<ScreenColumn> layOutOnScreen(ui::View& root, ColumnTop top = ColumnTop::centred);

}  // namespace app
