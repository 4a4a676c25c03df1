#pragma once
// A property-list / JSON value whose kinds never convert into one another: a stored integer 1 is
// not a Boolean, a Real 1.0 is not an Int. Used by the user defaults, property lists and JSON.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/os/date.h"

namespace os {

class Value {
 public:
  enum class Kind { Null, Bool, Int, Real, String, Date, Data, Array, Dict };
  using Array = std::vector<Value>;
  using Dict = std::map<std::string, Value>;
  struct Bytes {
    std::string bytes;  // raw octets
    bool operator==(const Bytes&) const = default;
  };

  Value() = default;  // Null
  // Factories rather than converting constructors, so a bool never becomes an Int by accident.
  static Value boolean(bool b);
  static Value integer(int64_t i);
  static Value real(double d);
  static Value string(std::string s);
  static Value date(os::Date d);
  static Value data(std::string bytes);
  static Value array(Array a = {});
  static Value dict(Dict d = {});

  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }

  // Strict typed reads: nullopt / nullptr when the kind differs.
  std::optional<bool> asBool() const;
  std::optional<int64_t> asInt() const;
  std::optional<double> asReal() const;
  const std::string* asString() const;
  std::optional<os::Date> asDate() const;
  const std::string* asData() const;
  const Array* asArray() const;
  const Dict* asDict() const;
  Array* asArray();
  Dict* asDict();

  // Dictionary member or nullptr (also when this is not a dictionary).
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, os::Date, Bytes, Array, Dict> v_;
};

// How deep a document read from outside may nest its arrays and dictionaries (objects). A deeper
// one is unreadable: it is refused before anything recursive (a parser, a copy, a print, a
// destructor) touches it, since each of those would need a stack frame per level.
inline constexpr int kMaxNestingDepth = 256;
inline constexpr const char* kTooDeepText = "nested deeper than 256 levels";

// Whether the arrays and objects of the JSON `text` nest at most kMaxNestingDepth deep. One pass,
// no recursion; every JSON reader asks this before it parses. Text that is not JSON may pass: the
// parser turns it away itself.
bool jsonNestingWithinLimit(std::string_view text);

// JSON: true/false are Bool, integral numbers that fit int64 Int, other numbers (30.0 included)
// Real; null is Null. JSON has no date or data: a Date is written as its secondsSince1970 number,
// Data as its raw bytes in a string. Those bytes need not be UTF-8, so dump such a document with
// nlohmann::json::error_handler_t::replace (the default handler throws).
Value valueFromJson(const nlohmann::json& j);
nlohmann::json valueToJson(const Value& v);

}  // namespace os
