#pragma once
// How much room a text takes, estimated before any font is measured, so that a layout made in the
// model (a screen's column, an alert) gives every text enough: a glyph a little wider than the
// widest house font's, lines of 1.3 font sizes, greedy word wrapping (a word longer than a line
// breaks anywhere), "\n" a line break. Generous on purpose; never below the real need.
#include <string>

namespace ui {

// The width of `text` on one line at `fontSize`, rounded up.
double estimatedTextWidth(const std::string& text, double fontSize);
// The height of `text` wrapped in `width` at `fontSize`, rounded up; 0 for a size or width <= 0.
double estimatedTextHeight(const std::string& text, double fontSize, double width);

}  // namespace ui
