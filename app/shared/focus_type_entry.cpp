/*
 * Turns a stored dictionary into a focusTypeEntry and back, both ways driven by the table
 * kMembers, which pairs a stored key with a member. Reading starts from a full copy of the
 * dictionary in otherMembers and takes out what the members could hold; writing starts from
 * otherMembers and lays the filled members over it. The overloads of read and written are picked
 * by the member's type, so a member of a new type needs one of each.
 */
#include "app/shared/focus_type_entry.h"

#include <tuple>
#include <utility>

namespace app {

namespace {

using Texts = std::vector<std::string>;

// T differs between entries, so the table is a tuple walked with std::apply and a fold instead of
// an array and a loop.
template <class T>
struct Member {
  const char* key;
  std::optional<T> focusTypeEntry::*field;
};

// The stored keys, each spelled here alone.
constexpr std::tuple kMembers{
    Member<std::string>{"name", &focusTypeEntry::name},
    Member<std::string>{"color", &focusTypeEntry::color},
    Member<Texts>{"appsArray", &focusTypeEntry::appsArray},
    Member<Texts>{"urlsArray", &focusTypeEntry::urlsArray},
    Member<bool>{"isOn", &focusTypeEntry::isOn},
    Member<bool>{"isAllowedAllApps", &focusTypeEntry::isAllowedAllApps},
    Member<bool>{"isAllowedAllUrls", &focusTypeEntry::isAllowedAllUrls},
    Member<bool>{"isDefault", &focusTypeEntry::isDefault},
    Member<bool>{"isMeetings", &focusTypeEntry::isMeetings},
};

void read(const os::Value& v, std::optional<std::string>& out) {
  if (const std::string* s = v.asString()) out = *s;
}

void read(const os::Value& v, std::optional<bool>& out) { out = v.asBool(); }

void read(const os::Value& v, std::optional<Texts>& out) {
  const os::Value::Array* items = v.asArray();
  if (!items) return;
  Texts list;
  list.reserve(items->size());
  for (const os::Value& item : *items) {
    const std::string* s = item.asString();
    // One item that is no text rejects the whole list: out is left untouched, and the caller keeps
    // the original value instead of losing an item at the next write.
    if (!s) return;
    list.push_back(*s);
  }
  out = std::move(list);
}

os::Value written(const std::string& s) { return os::Value::string(s); }

os::Value written(bool b) { return os::Value::boolean(b); }

os::Value written(const Texts& list) {
  os::Value::Array out;
  out.reserve(list.size());
  for (const std::string& s : list) out.push_back(os::Value::string(s));
  return os::Value::array(std::move(out));
}

}  // namespace

focusTypeEntry readFocusType(const os::Value::Dict& stored) {
  focusTypeEntry type;
  type.otherMembers = stored;
  std::apply(
      [&](const auto&... member) {
        auto take = [&](const auto& m) {
          auto found = type.otherMembers.find(m.key);
          if (found == type.otherMembers.end()) return;
          read(found->second, type.*m.field);
          // Erased only once the member holds a value: an "isOn" stored as a text leaves isOn
          // empty and stays in otherMembers. The erase comes last because read still uses
          // found->second.
          if (type.*m.field) type.otherMembers.erase(found);
        };
        (take(member), ...);
      },
      kMembers);
  return type;
}

os::Value::Dict storedFocusType(const focusTypeEntry& type) {
  os::Value::Dict out = type.otherMembers;
  std::apply(
      [&](const auto&... member) {
        auto put = [&](const auto& m) {
          // Tests the optional, not its content, so false, "" and an empty list are written too. A
          // plain insert would let a value of another kind, kept under the same key, win over the
          // member.
          if (const auto& value = type.*m.field) out.insert_or_assign(m.key, written(*value));
        };
        (put(member), ...);
      },
      kMembers);
  return out;
}

}  // namespace app
