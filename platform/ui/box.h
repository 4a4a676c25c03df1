#pragma once
// A box that holds other views: a separator line, a panel in the house look, or a rectangle of
// its own fill, border and corners; a transparent one draws nothing. Its title is what a snapshot
// shows of it; it is not drawn.
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/view.h"

namespace ui {

// Raw values as the platform numbers them.
enum class BoxType { primary = 0, separator = 2, custom = 4 };

class Box : public View {
 public:
  using View::View;
  BoxType boxType = BoxType::custom;
  const Color& fillColor() const { return fillColor_; }
  void setFillColor(Color c);
  Color borderColor = Color::clear();
  double borderWidth = 0;
  double cornerRadius = 0;
  bool isTransparent = false;
  std::string title;
  std::string displayText() const override { return title; }

 private:
  Color fillColor_ = Color::clear();
};

}  // namespace ui
