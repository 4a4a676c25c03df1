#pragma once
// What quorvel-browser-host makes of each message, apart from reading and writing them (that is
// native_host.h). What it passes on is rebuilt from the fields the other side reads, so that it
// fits the other side's limit (kMaxMessageBytes) whatever came.
//  - From the browser: a "tab" report goes to the program as {"type","url","blockPage"}, the
//    address bounded by boundedTabUrl (not a text: null) and a blockPage longer than
//    kMaxTabUrlBytes left out; a "done" as {"type","id","ok","error"}, each only when it is of
//    its kind (an unsigned id, a boolean, a text of at most 1 KB). Anything else, a message over
//    kMaxBrowserMessageBytes or one parseMessage refuses goes nowhere: the browser gets an error
//    message saying why.
//  - From the program: "show" and "open" go to the browser as they came when they fit in
//    kMaxMessageBytes; any other type is dropped without a word, a message that cannot be read
//    or sent with the reason why.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/bridge/native_messages.h"

namespace bridge {

// The longest tab address passed on whole. A longer one is cut to its start, which is what the
// program's checks judge it by (scheme and host): credentials are left out first, so that they
// cannot push the host past the cut, and the cut never ends inside a UTF-8 character or a "%XX"
// escape (the strict parse would refuse the address).
inline constexpr size_t kMaxTabUrlBytes = 64 * 1024;
std::string boundedTabUrl(std::string_view url);

struct BrowserMessageOutcome {
  std::optional<nlohmann::json> toProgram;
  std::optional<nlohmann::json> toBrowser;
};
BrowserMessageOutcome fromBrowser(const FrameReader::Message& m);

// The message for the browser, or nullopt with `why` ("" for a type not meant for it).
std::optional<nlohmann::json> fromProgram(const FrameReader::Message& m, std::string* why);

}  // namespace bridge
