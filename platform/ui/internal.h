#pragma once
// Helpers shared by the toolkit's sources; not for the program.
#include <memory>
#include <string>

namespace ui {
class Backend;
namespace detail {

// The installed host's backend, or nullptr when no host is installed (views used bare).
Backend* backendIfInstalled();
// Lets go of `object` later on the main queue (at once when no host is installed).
void releaseLater(std::shared_ptr<void> object);

// UTF-16 length of UTF-8 text, and the byte offset of a UTF-16 position (clamped).
size_t utf16Length(const std::string& s);
size_t utf8Offset(const std::string& s, size_t utf16Position);
size_t codePointCount(const std::string& s);

}  // namespace detail
}  // namespace ui
