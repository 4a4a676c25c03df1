#pragma once
// Fonts by description: family, size and weight. "System" is the system font.
#include <string>

namespace ui {

struct Font {
  std::string family = "System";
  double size = 13;
  bool bold = false;

  static Font system(double size) { return Font{"System", size, false}; }
  static Font boldSystem(double size) { return Font{"System", size, true}; }
  // The same family at another size ("the family of Save's font at 14").
  Font withSize(double s) const { return Font{family, s, bold}; }

  bool operator==(const Font&) const = default;
};

}  // namespace ui
