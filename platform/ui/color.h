#pragma once
// Colours: named semantic colours (fixed components, light appearance) or RGBA in 0...1.
// Two colours are equal when they have the same name, or are both RGBA with the same components.
#include <string>

namespace ui {

struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const Rgba&) const = default;
};

class Color {
 public:
  enum class Name {
    custom,  // plain RGBA
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    systemBlue,
    systemRed,
    systemGreen,
    systemOrange,
    systemYellow,
    systemGray,
    clear,
    white,
    black,
    lightGray,
    gray,
    darkGray,
    red,
    green,
    blue,
    orange,
    yellow,
    windowBackground,
    controlBackground,
    textColor,
    textBackground,
    controlAccent,
    separator,
  };

  Color() = default;  // black
  static Color named(Name n) { return Color(n, {}); }
  static Color rgba(double r, double g, double b, double a = 1) { return Color(Name::custom, {r, g, b, a}); }
  // 0...255 channels, as colour texts give them.
  static Color rgb255(int r, int g, int b, double a = 1) { return rgba(r / 255.0, g / 255.0, b / 255.0, a); }

  static Color label() { return named(Name::label); }
  static Color secondaryLabel() { return named(Name::secondaryLabel); }
  static Color tertiaryLabel() { return named(Name::tertiaryLabel); }
  static Color quaternaryLabel() { return named(Name::quaternaryLabel); }
  static Color systemBlue() { return named(Name::systemBlue); }
  static Color systemRed() { return named(Name::systemRed); }
  static Color systemGreen() { return named(Name::systemGreen); }
  static Color clear() { return named(Name::clear); }
  static Color white() { return named(Name::white); }
  static Color black() { return named(Name::black); }
  static Color lightGray() { return named(Name::lightGray); }
  static Color gray() { return named(Name::gray); }
  static Color red() { return named(Name::red); }
  static Color windowBackground() { return named(Name::windowBackground); }
  static Color textColor() { return named(Name::textColor); }

  Name name() const { return name_; }
  bool isNamed() const { return name_ != Name::custom; }
  // The components; named colours have fixed values.
  Rgba components() const;
  double alphaComponent() const { return components().alpha; }
  // The same components with another alpha (an RGBA colour).
  Color withAlphaComponent(double alpha) const;

  // "label", "systemBlue", ... or "rgba(r,g,b,a)" with up to three decimals, for snapshots.
  std::string description() const;

  bool operator==(const Color& o) const;

 private:
  Color(Name n, Rgba c) : name_(n), rgba_(c) {}
  Name name_ = Name::black;
  Rgba rgba_;
};

}  // namespace ui
