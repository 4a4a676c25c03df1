/*
 * Resolves colours to components, text and equality. A colour is either a name, whose values and
 * text come from one fixed table, or custom RGBA held in the object itself; the name decides which
 * is read.
 */
#include "platform/ui/color.h"

#include <cmath>
#include <cstdio>

namespace ui {

namespace {
struct NamedColor {
  Color::Name name;
  const char* text;
  Rgba rgba;
};
// Light-appearance values.
constexpr NamedColor kNamed[] = {
    {Color::Name::custom, "custom", {0, 0, 0, 1}},
    {Color::Name::label, "label", {0, 0, 0, 0.85}},
    {Color::Name::secondaryLabel, "secondaryLabel", {0, 0, 0, 0.5}},
    {Color::Name::tertiaryLabel, "tertiaryLabel", {0, 0, 0, 0.26}},
    {Color::Name::quaternaryLabel, "quaternaryLabel", {0, 0, 0, 0.1}},
    {Color::Name::systemBlue, "systemBlue", {0, 0.478, 1, 1}},
    {Color::Name::systemRed, "systemRed", {1, 0.231, 0.188, 1}},
    {Color::Name::systemGreen, "systemGreen", {0.204, 0.78, 0.349, 1}},
    {Color::Name::systemOrange, "systemOrange", {1, 0.584, 0, 1}},
    {Color::Name::systemYellow, "systemYellow", {1, 0.8, 0, 1}},
    {Color::Name::systemGray, "systemGray", {0.557, 0.557, 0.576, 1}},
    {Color::Name::clear, "clear", {0, 0, 0, 0}},
    {Color::Name::white, "white", {1, 1, 1, 1}},
    {Color::Name::black, "black", {0, 0, 0, 1}},
    {Color::Name::lightGray, "lightGray", {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}},
    {Color::Name::gray, "gray", {0.5, 0.5, 0.5, 1}},
    {Color::Name::darkGray, "darkGray", {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}},
    {Color::Name::red, "red", {1, 0, 0, 1}},
    {Color::Name::green, "green", {0, 1, 0, 1}},
    {Color::Name::blue, "blue", {0, 0, 1, 1}},
    {Color::Name::orange, "orange", {1, 0.5, 0, 1}},
    {Color::Name::yellow, "yellow", {1, 1, 0, 1}},
    {Color::Name::windowBackground, "windowBackground", {0.925, 0.925, 0.925, 1}},
    {Color::Name::controlBackground, "controlBackground", {1, 1, 1, 1}},
    {Color::Name::textColor, "textColor", {0, 0, 0, 1}},
    {Color::Name::textBackground, "textBackground", {1, 1, 1, 1}},
    {Color::Name::controlAccent, "controlAccent", {0, 0.478, 1, 1}},
    {Color::Name::separator, "separator", {0, 0, 0, 0.1}},
};

// Falls back to the first row, opaque black, so a name added to the enum needs a row here too, and
// the custom row must stay first.
const NamedColor& entry(Color::Name n) {
  for (const auto& e : kNamed)
    if (e.name == n) return e;
  return kNamed[0];
}

// Gives at most three decimals without trailing zeros: 0.5 goes from "0.500" to "0.5", and 1 from
// "1.000" through "1." to "1". The point stops the stripping, so 100 keeps its zeros. A tiny
// negative such as -0.0001 would end as "-0" and becomes "0".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", std::round(v * 1000) / 1000);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}
}  // namespace

Rgba Color::components() const { return name_ == Name::custom ? rgba_ : entry(name_).rgba; }

// The result is custom even when the alpha is unchanged, so label() given its own 0.85 no longer
// equals label().
Color Color::withAlphaComponent(double alpha) const {
  Rgba c = components();
  return rgba(c.red, c.green, c.blue, alpha);
}

std::string Color::description() const {
  if (name_ != Name::custom) return entry(name_).text;
  return "rgba(" + number(rgba_.red) + "," + number(rgba_.green) + "," + number(rgba_.blue) + "," +
         number(rgba_.alpha) + ")";
}

// Names are compared before components: systemBlue and controlAccent have the same values but
// differ. RGBA compares exactly, so two colours with the same description can still be unequal.
bool Color::operator==(const Color& o) const {
  if (name_ != o.name_) return false;
  return name_ != Name::custom || rgba_ == o.rgba_;
}

}  // namespace ui
