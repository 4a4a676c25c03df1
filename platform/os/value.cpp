/*
 * Stores one of several kinds in a variant, reached through factories and typed reads that do not
 * convert, and translates such values to and from nlohmann::json. Both translations recurse once
 * per level and have no depth check of their own, so jsonNestingWithinLimit() has to pass the text
 * before it is parsed and handed to valueFromJson(). The way back is lossy for dates and data,
 * which JSON cannot tell from numbers and strings.
 */
#include "platform/os/value.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace os {

Value Value::boolean(bool b) {
  Value v;
  v.v_ = b;
  return v;
}
Value Value::integer(int64_t i) {
  Value v;
  v.v_ = i;
  return v;
}
Value Value::real(double d) {
  Value v;
  v.v_ = d;
  return v;
}
Value Value::string(std::string s) {
  Value v;
  v.v_ = std::move(s);
  return v;
}
Value Value::date(os::Date d) {
  Value v;
  v.v_ = d;
  return v;
}
Value Value::data(std::string bytes) {
  Value v;
  // The Bytes wrapper keeps data apart from text: a bare std::string would select the String
  // alternative.
  v.v_ = Bytes{std::move(bytes)};
  return v;
}
Value Value::array(Array a) {
  Value v;
  v.v_ = std::move(a);
  return v;
}
Value Value::dict(Dict d) {
  Value v;
  v.v_ = std::move(d);
  return v;
}

// Relies on Kind listing its names in the same order as the variant's alternatives, with monostate
// at 0 as Null. Adding or moving one means changing both.
Value::Kind Value::kind() const { return static_cast<Kind>(v_.index()); }

std::optional<bool> Value::asBool() const {
  if (auto* p = std::get_if<bool>(&v_)) return *p;
  return std::nullopt;
}
std::optional<int64_t> Value::asInt() const {
  if (auto* p = std::get_if<int64_t>(&v_)) return *p;
  return std::nullopt;
}
std::optional<double> Value::asReal() const {
  if (auto* p = std::get_if<double>(&v_)) return *p;
  return std::nullopt;
}
// The pointer leads into this value and dangles once the value is destroyed or given another kind.
const std::string* Value::asString() const { return std::get_if<std::string>(&v_); }
std::optional<os::Date> Value::asDate() const {
  if (auto* p = std::get_if<os::Date>(&v_)) return *p;
  return std::nullopt;
}
const std::string* Value::asData() const {
  auto* p = std::get_if<Bytes>(&v_);
  return p ? &p->bytes : nullptr;
}
const Value::Array* Value::asArray() const { return std::get_if<Array>(&v_); }
const Value::Dict* Value::asDict() const { return std::get_if<Dict>(&v_); }
Value::Array* Value::asArray() { return std::get_if<Array>(&v_); }
Value::Dict* Value::asDict() { return std::get_if<Dict>(&v_); }

const Value* Value::find(std::string_view key) const {
  auto* d = asDict();
  if (!d) return nullptr;
  // Dict uses the default comparison, which cannot look up a string_view, so a temporary string is
  // built.
  auto it = d->find(std::string(key));
  return it == d->end() ? nullptr : &it->second;
}

// The kinds must match before the contents count: integer 1 differs from real 1.0. A NaN real is
// unequal even to itself.
bool Value::operator==(const Value& other) const { return v_ == other.v_; }

// ---- JSON ----

bool jsonNestingWithinLimit(std::string_view text) {
  int depth = 0;
  // Brackets inside strings are text, so ["[["] has depth 1.
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // An escape covers exactly one character: in "\\" the second backslash is used up and the
      // next quote closes the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The 256th open level still passes; the 257th is refused.
      if (++depth > kMaxNestingDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closer with nothing open is a syntax error the parser stops at.
      --depth;
    }
  }
  return true;
}

Value valueFromJson(const nlohmann::json& j) {
  using T = nlohmann::json::value_t;
  switch (j.type()) {
    case T::boolean:
      return Value::boolean(j.get<bool>());
    case T::number_integer:
      return Value::integer(j.get<int64_t>());
    // The parser gives non-negative integers this type, so a plain 5 arrives here and becomes Int.
    // 9223372036854775808, one above the int64 maximum, becomes Real; larger numbers may lose low
    // digits.
    case T::number_unsigned: {
      auto u = j.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return Value::integer(static_cast<int64_t>(u));
      return Value::real(static_cast<double>(u));
    }
    case T::number_float:
      return Value::real(j.get<double>());
    case T::string:
      return Value::string(j.get<std::string>());
    case T::binary: {
      const auto& b = j.get_binary();
      return Value::data(std::string(b.begin(), b.end()));
    }
    case T::array: {
      Value::Array a;
      a.reserve(j.size());
      for (const auto& e : j) a.push_back(valueFromJson(e));
      return Value::array(std::move(a));
    }
    case T::object: {
      Value::Dict d;
      for (const auto& [k, e] : j.items()) d.emplace(k, valueFromJson(e));
      return Value::dict(std::move(d));
    }
    case T::null:
    case T::discarded:
      break;
  }
  return Value();
}

nlohmann::json valueToJson(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return *v.asBool();
    case Value::Kind::Int:
      return *v.asInt();
    case Value::Kind::Real:
      // dump() writes NaN and infinities as null, so after a trip through text they come back as
      // Null.
      return *v.asReal();
    case Value::Kind::String:
      return *v.asString();
    case Value::Kind::Date:
      return v.asDate()->secondsSince1970;
    case Value::Kind::Data:
      return *v.asData();
    case Value::Kind::Array: {
      // Starting from an explicit array keeps an empty one as []; a default json would stay null
      // when nothing is pushed. The object below is made explicitly for the same reason.
      auto j = nlohmann::json::array();
      for (const auto& e : *v.asArray()) j.push_back(valueToJson(e));
      return j;
    }
    case Value::Kind::Dict: {
      auto j = nlohmann::json::object();
      for (const auto& [k, e] : *v.asDict()) j[k] = valueToJson(e);
      return j;
    }
  }
  return nullptr;
}

}  // namespace os
