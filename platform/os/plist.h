#pragma once
// Property lists through libplist. XML output is a version 1.0 XML property list; it keeps dates
// to whole seconds only, the binary form to the microsecond (from late 1932 to early 2069; later or
// earlier dates are clamped). A property list has no null: Null dictionary members and array
// items are left out and a Null root gives "". Strings and keys end at a NUL byte. Malformed
// input gives nullopt, and so does a list nested deeper than kMaxNestingDepth or (binary form)
// one whose shared references would unfold into more than kMaxPlistObjects values: both are
// checked on the bytes, without recursion, before libplist (which recurses) sees them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/value.h"

namespace os {

inline constexpr uint64_t kMaxPlistObjects = 1000000;
// libplist is opened by the first read or write; without it nothing parses and nothing is written
// (""), so a caller that holds a file tells a missing library from a damaged file by this.
bool plistLibraryLoaded();
std::optional<Value> plistFromXml(std::string_view xml);
std::optional<Value> plistFromBinary(std::string_view bytes);
// Reads either form.
std::optional<Value> plistFromAny(std::string_view bytes);
std::string plistToXml(const Value& v);
std::string plistToBinary(const Value& v);

}  // namespace os
