/*
 * Chooses a text's role from the lowercased ending of its view's identifier, unless the view is a
 * text field that carries a role of its own.
 */
#include "platform/ui/text_role.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/text_field.h"

namespace ui {

TextRole textRoleByName(const std::string& identifier) {
  std::string id = identifier;
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
  auto endsWith = [&id](const std::string& tail) {
    return id.size() >= tail.size() && id.compare(id.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Tested before "title", because "subtitle" ends in "title" too and would otherwise come out as
  // a title.
  if (endsWith("subtitle")) return TextRole::subtitle;
  if (endsWith("title")) return TextRole::title;
  if (endsWith("timer")) return TextRole::timer;
  return TextRole::body;
}

TextRole textRoleOf(const View& view) {
  if (const auto* field = dynamic_cast<const TextField*>(&view); field && field->textRole)
    return *field->textRole;
  return textRoleByName(view.identifier());
}

}  // namespace ui
