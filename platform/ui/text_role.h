#pragma once
// How a text is meant to read, as its view's identifier names it: ending in "SubTitle" a
// subtitle, in "Title" a title, in "Timer" a timer (any case), else body text. A text field may
// name its role itself (TextField::textRole), which wins over its name. The model's layouts and
// the presenter's style both read roles from here.
#include <string>

namespace ui {

class View;

enum class TextRole { body, title, subtitle, timer, mainButton };

TextRole textRoleByName(const std::string& identifier);
// The role a text field names, else the one its identifier names.
TextRole textRoleOf(const View& view);

}  // namespace ui
