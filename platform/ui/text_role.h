#pragma once
// How a text is meant to read, as its view's identifier names it: ending in "SubTitle" a
// subtitle, in "Title" a title, in "Timer" a timer (any case), else body text. The model's
// layouts and the presenter's style both read roles from here.
#include <string>

namespace ui {

enum class TextRole { body, title, subtitle, timer, mainButton };

TextRole textRoleByName(const std::string& identifier);

}  // namespace ui
