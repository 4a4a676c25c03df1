#pragma once
// Standard Base64 (RFC 4648): "+" and "/", "=" padding, no line breaks.
#include <optional>
#include <string>

namespace os {

std::string base64Encode(const std::string& bytes);
// nullopt for a text that is not Base64 in that form (a length that is not a multiple of 4, a
// character outside the alphabet, "=" but at the end).
std::optional<std::string> base64Decode(const std::string& text);

}  // namespace os
