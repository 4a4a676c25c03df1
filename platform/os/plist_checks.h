#pragma once
// The property-list readers' checks on the bytes, made before libplist (which recurses and
// asserts) sees them.
#include <string_view>

namespace os {

// The XML form read the way libplist reads its markup, counting only <array> and <dict>: comments
// and CDATA sections are opaque, processing instructions and tags end at the first closing mark
// outside double quotes, an empty-element tag is a level that closes at once. Wherever this
// reading and libplist's could part, libplist stops with an error first, or the text is refused
// here (a '<' inside a tag, an internal DTD subset, a closer with nothing open): no nesting
// libplist builds goes uncounted.
bool xmlNestingWithinLimit(std::string_view x);

// The binary form's object graph, walked on the bytes before libplist sees them:
// - libplist aborts (an assert) when a dictionary key holds a NUL character;
// - it recurses once per level of nesting, so a chain of containers deeper than kMaxNestingDepth
//   (or a reference cycle) is refused;
// - it unfolds every reference afresh, so a few shared containers can stand for an exponential
//   number of values; more than kMaxPlistObjects is refused.
// Structure this walk cannot follow is rejected too.
bool binaryIsSafe(std::string_view b);

}  // namespace os
