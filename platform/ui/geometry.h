/*
 * Plain value types for positions, extents and rectangles; equality compares the doubles exactly,
 * with no tolerance.
 */
#pragma once
// Points, sizes and rectangles in the toolkit's coordinates (origin bottom-left, points).

namespace ui {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  Point origin;
  Size size;
  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // The minimum edges belong to the rectangle and the maximum edges do not: Rect(0, 0, 10, 10)
  // contains (0, 0) but not (10, 5). A zero width or height contains no point.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  bool operator==(const Rect&) const = default;
};

}  // namespace ui
