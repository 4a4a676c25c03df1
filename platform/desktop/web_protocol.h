#pragma once
// The messages between the program and its web helper (web_channel.h carries them), each kind a
// record with its members, and their reading and writing: the one place where a kind or a member
// is spelled, for the program, the helper and the tests alike. On the channel a message is an
// object whose "type" is its record's kKind and whose members are named by members(). Records are
// built by member name (web::Load{.page = p, .url = u}): many members share a type, and two given
// in swapped places would compile.
//
// The program asks (ToHelper); the helper tells (ToProgram): Ready or Unavailable once at its
// start, then per page. Every message about a page names it by the number the program gave it
// in its Page message.
//
// Promises:
//  - read<R>(write(r)) is r, for every record of either direction.
//  - read<R>() takes a message whose "type" is R's kind, and nothing else; a member missing or of
//    another kind reads as the record's default (-1 for a number, "" for a text, false for a flag
//    unless the record says otherwise, none for a result), and members it does not name are passed
//    over, so a garbled message is never an error.
//  - readToHelper() and readToProgram() take a message of their direction's kinds, nullopt for
//    any other.
//  - Neither needs Qt: the fuzz harnesses read messages as the program does.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace desktop {

// Room for a page's largest message (1 MB of JSON text, escaped) and a script's result.
inline constexpr uint32_t kMaxWebChannelMessageBytes = 16 * 1024 * 1024;

}  // namespace desktop

namespace desktop::web {

template <class Record, class Value>
struct Member {
  const char* key;
  Value Record::*value;
};
template <class Record, class Value>
constexpr Member<Record, Value> member(const char* key, Value Record::*value) {
  return {key, value};
}

// The program's.

// A new page, `width` by `height` at first.
struct Page {
  static constexpr const char* kKind = "page";
  int64_t page = -1;
  int64_t width = -1;
  int64_t height = -1;
  static constexpr auto members() {
    return std::tuple{member("page", &Page::page), member("width", &Page::width),
                      member("height", &Page::height)};
  }
  bool operator==(const Page&) const = default;
};

// What the page's next documents may do (web_engine.h's WebPageSettings).
struct Configure {
  static constexpr const char* kKind = "configure";
  int64_t page = -1;
  bool fileAccess = false;
  bool mediaWithoutUserAction = true;
  std::vector<std::string> handlers;
  static constexpr auto members() {
    return std::tuple{member("page", &Configure::page), member("fileAccess", &Configure::fileAccess),
                      member("mediaWithoutUserAction", &Configure::mediaWithoutUserAction),
                      member("handlers", &Configure::handlers)};
  }
  bool operator==(const Configure&) const = default;
};

struct Load {
  static constexpr const char* kKind = "load";
  int64_t page = -1;
  std::string url;
  bool bypassCache = false;
  static constexpr auto members() {
    return std::tuple{member("page", &Load::page), member("url", &Load::url),
                      member("bypassCache", &Load::bypassCache)};
  }
  bool operator==(const Load&) const = default;
};

struct Resize {
  static constexpr const char* kKind = "resize";
  int64_t page = -1;
  int64_t width = -1;
  int64_t height = -1;
  static constexpr auto members() {
    return std::tuple{member("page", &Resize::page), member("width", &Resize::width),
                      member("height", &Resize::height)};
  }
  bool operator==(const Resize&) const = default;
};

struct Playing {
  static constexpr const char* kKind = "playing";
  int64_t page = -1;
  bool playing = false;
  static constexpr auto members() {
    return std::tuple{member("page", &Playing::page), member("playing", &Playing::playing)};
  }
  bool operator==(const Playing&) const = default;
};

// A script to run in the main frame; answered by an Evaluated of the same `id`.
struct Evaluate {
  static constexpr const char* kKind = "evaluate";
  int64_t page = -1;
  int64_t id = -1;
  std::string script;
  static constexpr auto members() {
    return std::tuple{member("page", &Evaluate::page), member("id", &Evaluate::id),
                      member("script", &Evaluate::script)};
  }
  bool operator==(const Evaluate&) const = default;
};

struct Close {
  static constexpr const char* kKind = "close";
  int64_t page = -1;
  static constexpr auto members() { return std::tuple{member("page", &Close::page)}; }
  bool operator==(const Close&) const = default;
};

// Every page closes and the helper ends.
struct Quit {
  static constexpr const char* kKind = "quit";
  static constexpr auto members() { return std::tuple{}; }
  bool operator==(const Quit&) const = default;
};

// The answer to the Decide of the same `id`.
struct Decided {
  static constexpr const char* kKind = "decided";
  int64_t id = -1;
  bool allow = false;
  static constexpr auto members() {
    return std::tuple{member("id", &Decided::id), member("allow", &Decided::allow)};
  }
  bool operator==(const Decided&) const = default;
};

// The helper's.

struct Ready {
  static constexpr const char* kKind = "ready";
  static constexpr auto members() { return std::tuple{}; }
  bool operator==(const Ready&) const = default;
};

// No page can be shown, for `reason`; the helper ends.
struct Unavailable {
  static constexpr const char* kKind = "unavailable";
  std::string reason;
  static constexpr auto members() { return std::tuple{member("reason", &Unavailable::reason)}; }
  bool operator==(const Unavailable&) const = default;
};

// The page's X11 window, for the program to take into its own.
struct Window {
  static constexpr const char* kKind = "window";
  int64_t page = -1;
  int64_t window = -1;
  static constexpr auto members() {
    return std::tuple{member("page", &Window::page), member("window", &Window::window)};
  }
  bool operator==(const Window&) const = default;
};

struct Committed {
  static constexpr const char* kKind = "committed";
  int64_t page = -1;
  std::string url;
  static constexpr auto members() {
    return std::tuple{member("page", &Committed::page), member("url", &Committed::url)};
  }
  bool operator==(const Committed&) const = default;
};

struct Finished {
  static constexpr const char* kKind = "finished";
  int64_t page = -1;
  std::string url;
  static constexpr auto members() {
    return std::tuple{member("page", &Finished::page), member("url", &Finished::url)};
  }
  bool operator==(const Finished&) const = default;
};

struct Failed {
  static constexpr const char* kKind = "failed";
  int64_t page = -1;
  std::string url;
  std::string error;
  static constexpr auto members() {
    return std::tuple{member("page", &Failed::page), member("url", &Failed::url),
                      member("error", &Failed::error)};
  }
  bool operator==(const Failed&) const = default;
};

// May the page go to `url`? The helper waits for the Decided of the same `id`.
struct Decide {
  static constexpr const char* kKind = "decide";
  int64_t page = -1;
  int64_t id = -1;
  std::string url;
  bool mainFrame = false;
  static constexpr auto members() {
    return std::tuple{member("page", &Decide::page), member("id", &Decide::id), member("url", &Decide::url),
                      member("mainFrame", &Decide::mainFrame)};
  }
  bool operator==(const Decide&) const = default;
};

// One post of the page: its body as JSON text, the posting frame's address.
struct Message {
  static constexpr const char* kKind = "message";
  int64_t page = -1;
  std::string name;
  std::string body;
  std::string frameUrl;
  bool mainFrame = false;
  static constexpr auto members() {
    return std::tuple{member("page", &Message::page), member("name", &Message::name),
                      member("body", &Message::body), member("frameUrl", &Message::frameUrl),
                      member("mainFrame", &Message::mainFrame)};
  }
  bool operator==(const Message&) const = default;
};

// A script's result as JSON text; none when it had no value.
struct Evaluated {
  static constexpr const char* kKind = "evaluated";
  int64_t page = -1;
  int64_t id = -1;
  std::optional<std::string> json;
  static constexpr auto members() {
    return std::tuple{member("page", &Evaluated::page), member("id", &Evaluated::id),
                      member("json", &Evaluated::json)};
  }
  bool operator==(const Evaluated&) const = default;
};

using ToHelper = std::variant<Page, Configure, Load, Resize, Playing, Evaluate, Close, Quit, Decided>;
using ToProgram =
    std::variant<Ready, Unavailable, Window, Committed, Finished, Failed, Decide, Message, Evaluated>;

nlohmann::json write(const ToHelper& message);
nlohmann::json write(const ToProgram& message);

// The message as a Record (any of the kinds above), when it is one of that kind.
template <class Record>
std::optional<Record> read(const nlohmann::json& message);

std::optional<ToHelper> readToHelper(const nlohmann::json& message);
std::optional<ToProgram> readToProgram(const nlohmann::json& message);

}  // namespace desktop::web
