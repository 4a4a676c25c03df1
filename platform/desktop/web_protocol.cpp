/*
 * Turns the typed records that the program and its helper exchange into JSON objects and back.
 * Each record names its kind and lists its members as key and field pairs, and both directions
 * walk that one list, so what is written and what is read cannot drift apart. Writing visits the
 * variant and stores the kind beside the members; reading tries the variant's records until one's
 * kind matches. Reading is lenient about members but strict about the kind.
 */
#include "platform/desktop/web_protocol.h"

#include <utility>

namespace desktop::web {
namespace {

using nlohmann::json;

// Shares the object with the members' own keys: a record with a member keyed "type" would
// overwrite its kind when written.
constexpr const char* kKindKey = "type";

json written(int64_t value) { return value; }
json written(bool value) { return value; }
json written(const std::string& value) { return value; }
json written(const std::vector<std::string>& value) { return value; }
// An absent value goes out as null, which the matching take() ignores, so it comes back as
// nullopt, while an empty string stays a string.
json written(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// Each leaves `into` as it was (the record's default) when `from` is of another kind.
void take(const json& from, int64_t& into) {
  // A number written with a fraction, such as 3.0, is floating point to the JSON library and
  // leaves the default.
  if (from.is_number_integer()) into = from.get<int64_t>();
}
void take(const json& from, bool& into) {
  if (from.is_boolean()) into = from.get<bool>();
}
void take(const json& from, std::string& into) {
  if (from.is_string()) into = from.get<std::string>();
}
void take(const json& from, std::vector<std::string>& into) {
  if (!from.is_array()) return;
  // Items that are not strings are skipped one by one: ["a", 1, "b"] gives "a" and "b".
  for (const json& item : from)
    if (item.is_string()) into.push_back(item.get<std::string>());
}
void take(const json& from, std::optional<std::string>& into) {
  if (from.is_string()) into = from.get<std::string>();
}

template <class Record, class Value>
void takeMember(const json& message, const Member<Record, Value>& m, Record& record) {
  // A missing key keeps the record's default, and keys no member names are never looked at.
  if (auto it = message.find(m.key); it != message.end()) take(*it, record.*(m.value));
}

bool ofKind(const json& message, const char* kind) {
  auto type = message.find(kKindKey);
  // The string check must come first: get_ref throws on a value of another type.
  return type != message.end() && type->is_string() && type->get_ref<const std::string&>() == kind;
}

template <class Record>
json writeRecord(const Record& record) {
  json message = json::object();
  message[kKindKey] = Record::kKind;
  std::apply([&](const auto&... m) { ((message[m.key] = written(record.*(m.value))), ...); },
             Record::members());
  return message;
}

template <class Variant, size_t... I>
std::optional<Variant> readAny(const json& message, std::index_sequence<I...>) {
  // The fold's || stops at the first record that reads, so later alternatives are not tried; with
  // no match the result stays nullopt.
  std::optional<Variant> out;
  ((out || (out = read<std::variant_alternative_t<I, Variant>>(message))), ...);
  return out;
}

template <class Variant>
std::optional<Variant> readAny(const json& message) {
  return readAny<Variant>(message, std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace

// Defined in this source file, so callers elsewhere link only to the instantiations listed below:
// a new record needs its line there.
template <class Record>
std::optional<Record> read(const json& message) {
  if (!message.is_object() || !ofKind(message, Record::kKind)) return std::nullopt;
  Record record;
  std::apply([&](const auto&... m) { (takeMember(message, m, record), ...); }, Record::members());
  return record;
}

// Every record's, for the callers that wait for one kind.
template std::optional<Page> read<Page>(const json&);
template std::optional<Configure> read<Configure>(const json&);
template std::optional<Load> read<Load>(const json&);
template std::optional<Resize> read<Resize>(const json&);
template std::optional<Playing> read<Playing>(const json&);
template std::optional<Evaluate> read<Evaluate>(const json&);
template std::optional<Close> read<Close>(const json&);
template std::optional<Quit> read<Quit>(const json&);
template std::optional<Decided> read<Decided>(const json&);
template std::optional<Ready> read<Ready>(const json&);
template std::optional<Unavailable> read<Unavailable>(const json&);
template std::optional<Window> read<Window>(const json&);
template std::optional<Committed> read<Committed>(const json&);
template std::optional<Finished> read<Finished>(const json&);
template std::optional<Failed> read<Failed>(const json&);
template std::optional<Decide> read<Decide>(const json&);
template std::optional<Message> read<Message>(const json&);
template std::optional<Evaluated> read<Evaluated>(const json&);

json write(const ToHelper& message) {
  return std::visit([](const auto& record) { return writeRecord(record); }, message);
}

json write(const ToProgram& message) {
  return std::visit([](const auto& record) { return writeRecord(record); }, message);
}

std::optional<ToHelper> readToHelper(const json& message) { return readAny<ToHelper>(message); }
std::optional<ToProgram> readToProgram(const json& message) { return readAny<ToProgram>(message); }

}  // namespace desktop::web
