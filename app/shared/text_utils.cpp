#include "app/shared/text_utils.h"

namespace app {

std::string replacingOccurrences(std::string_view text, std::string_view token, std::string_view with) {
  if (token.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  while (true) {
    size_t at = text.find(token, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + token.size();
  }
  out.append(text.substr(from));
  return out;
}

std::optional<nlohmann::json> parseJson(std::string_view text, std::string& error) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace app
