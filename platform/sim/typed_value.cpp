/*
 * Converts values to JSON and back. The outermost value, unless it is null, is wrapped in an
 * object whose single key names its kind, as in {"int": 5}; inside arrays and dicts, values are
 * plain JSON, and just dates and data keep such a wrapper. Reading recurses through the nested
 * values and stops at the first problem, leaving its path in the caller's error text. Dates are
 * texts in the host's time zone, so writing and reading agree only under the same zone.
 */
#include "platform/sim/typed_value.h"

#include <cstdint>
#include <limits>

#include "platform/os/base64.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"

namespace sim {

namespace {

using nlohmann::json;

// Falls back to UTC so that conversions also work before a host is installed.
std::string zoneForDates() { return os::Host::isInstalled() ? os::Host::current().timeZoneId() : "UTC"; }

// Writes whole seconds, so a fraction of a second is lost.
std::string dateText(os::Date d) {
  return os::DateFormatter("yyyy-MM-dd HH:mm:ss", zoneForDates(), "en_US_POSIX").string(d);
}

std::optional<os::Date> parseDateText(const std::string& text) {
  std::string zone = zoneForDates();
  // Whole seconds are tried first; the second pattern admits a text with milliseconds, such as one
  // ending in 03:04:05.250.
  if (auto d = os::DateFormatter("yyyy-MM-dd HH:mm:ss", zone, "en_US_POSIX").date(text)) return d;
  return os::DateFormatter("yyyy-MM-dd HH:mm:ss.SSS", zone, "en_US_POSIX").date(text);
}

// Declared ahead because arrays and dicts call it for their elements while it calls them in turn.
json plainToJson(const os::Value& v);

json typedLeaf(const char* kind, json inner) {
  json j = json::object();
  j[kind] = std::move(inner);
  return j;
}

json arrayToJson(const os::Value::Array& a) {
  json out = json::array();
  for (const auto& e : a) out.push_back(plainToJson(e));
  return out;
}

json dictToJson(const os::Value::Dict& d) {
  json out = json::object();
  for (const auto& [k, e] : d) out[k] = plainToJson(e);
  return out;
}

json plainToJson(const os::Value& v) {
  switch (v.kind()) {
    case os::Value::Kind::Null:
      return nullptr;
    case os::Value::Kind::Bool:
      return *v.asBool();
    case os::Value::Kind::Int:
      return *v.asInt();
    case os::Value::Kind::Real:
      // The JSON library prints a whole double as 2.0, not 2, so it is read back as a Real and not
      // as an Int.
      return *v.asReal();
    case os::Value::Kind::String:
      return *v.asString();
    case os::Value::Kind::Date:
      return typedLeaf("date", dateText(*v.asDate()));
    case os::Value::Kind::Data:
      return typedLeaf("data", os::base64Encode(*v.asData()));
    case os::Value::Kind::Array:
      return arrayToJson(*v.asArray());
    case os::Value::Kind::Dict:
      return dictToJson(*v.asDict());
  }
  return nullptr;
}

// Returns false so that a caller can report and leave in one statement. A null error pointer drops
// the message, and an empty path reads as "value". A bad text in {"array": [1, {"data": "?"}]}
// gives "array[1]: not base64".
bool fail(std::string* error, const std::string& path, const std::string& what) {
  if (error) *error = (path.empty() ? std::string("value") : path) + ": " + what;
  return false;
}

std::optional<int64_t> integerOf(const json& j) {
  // The library counts unsigned numbers as integers too, so they are kept out here and checked
  // against the int64_t range below. 9223372036854775807 passes, while one more gives nullopt
  // instead of wrapping to a negative number.
  if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<int64_t>();
  if (j.is_number_unsigned()) {
    auto u = j.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(u);
  }
  return std::nullopt;
}

bool plainFromJson(const json& j, const std::string& path, os::Value& out, std::string* error);

bool dateFromJson(const json& j, const std::string& path, os::Value& out, std::string* error) {
  if (!j.is_string()) return fail(error, path, "a date is a \"yyyy-MM-dd HH:mm:ss\" text");
  auto d = parseDateText(j.get<std::string>());
  if (!d) return fail(error, path, "not a \"yyyy-MM-dd HH:mm:ss\" date: " + j.get<std::string>());
  out = os::Value::date(*d);
  return true;
}

bool dataFromJson(const json& j, const std::string& path, os::Value& out, std::string* error) {
  if (!j.is_string()) return fail(error, path, "data is a base64 text");
  auto bytes = os::base64Decode(j.get<std::string>());
  if (!bytes) return fail(error, path, "not base64");
  out = os::Value::data(std::move(*bytes));
  return true;
}

bool arrayFromJson(const json& j, const std::string& path, os::Value& out, std::string* error) {
  if (!j.is_array()) return fail(error, path, "an array is a JSON array");
  os::Value::Array a;
  for (std::size_t i = 0; i < j.size(); ++i) {
    os::Value e;
    // The path grows by the index, so a message points at the exact element. On failure the
    // partial array is discarded and out keeps its old value.
    if (!plainFromJson(j[i], path + "[" + std::to_string(i) + "]", e, error)) return false;
    a.push_back(std::move(e));
  }
  out = os::Value::array(std::move(a));
  return true;
}

bool dictFromJson(const json& j, const std::string& path, os::Value& out, std::string* error) {
  if (!j.is_object()) return fail(error, path, "a dict is a JSON object");
  os::Value::Dict d;
  for (auto it = j.begin(); it != j.end(); ++it) {
    os::Value e;
    if (!plainFromJson(it.value(), path + "." + it.key(), e, error)) return false;
    d[it.key()] = std::move(e);
  }
  out = os::Value::dict(std::move(d));
  return true;
}

// Picks the kind from the JSON type alone. Integers are tested before numbers in general, so 5
// becomes an Int and 5.0 a Real; an integer too large for int64_t falls through to Real and may
// lose digits.
bool plainFromJson(const json& j, const std::string& path, os::Value& out, std::string* error) {
  if (j.is_null()) {
    out = os::Value();
  } else if (j.is_boolean()) {
    out = os::Value::boolean(j.get<bool>());
  } else if (auto i = integerOf(j)) {
    out = os::Value::integer(*i);
  } else if (j.is_number()) {
    out = os::Value::real(j.get<double>());
  } else if (j.is_string()) {
    out = os::Value::string(j.get<std::string>());
  } else if (j.is_array()) {
    return arrayFromJson(j, path, out, error);
  } else if (j.is_object() && j.size() == 1 && j.begin().value().is_string() &&
             (j.begin().key() == "date" || j.begin().key() == "data")) {
    // A single "date" or "data" key holding a text is read as that kind, so a nested {"date":
    // "soon"} is an error and not a dict. With a number as its value, or with a second key, the
    // object is an ordinary dict.
    return j.begin().key() == "date" ? dateFromJson(j.begin().value(), path, out, error)
                                     : dataFromJson(j.begin().value(), path, out, error);
  } else {
    return dictFromJson(j, path, out, error);
  }
  return true;
}

}  // namespace

nlohmann::json typedValueToJson(const os::Value& value) {
  switch (value.kind()) {
    case os::Value::Kind::Null:
      return nullptr;
    case os::Value::Kind::Bool:
      return typedLeaf("bool", *value.asBool());
    case os::Value::Kind::Int:
      return typedLeaf("int", *value.asInt());
    case os::Value::Kind::Real:
      return typedLeaf("real", *value.asReal());
    case os::Value::Kind::String:
      return typedLeaf("string", *value.asString());
    case os::Value::Kind::Array:
      return typedLeaf("array", arrayToJson(*value.asArray()));
    case os::Value::Kind::Dict:
      return typedLeaf("dict", dictToJson(*value.asDict()));
    case os::Value::Kind::Date:
    case os::Value::Kind::Data:
      // The plain form of these two already carries its kind, so wrapping it here would nest it
      // twice.
      return plainToJson(value);
  }
  return nullptr;
}

// Reads the wrapped form, choosing the reader by the single key. Any failure gives nullopt, with
// the reason in error if the caller passed one.
std::optional<os::Value> typedValueFromJson(const nlohmann::json& j, std::string* error) {
  if (!j.is_object() || j.size() != 1) {
    fail(error, "", "expected an object with one of bool, int, real, string, date, data, array, dict");
    return std::nullopt;
  }
  const std::string& kind = j.begin().key();
  const json& v = j.begin().value();
  os::Value out;
  bool ok = false;
  if (kind == "bool") {
    // The comma expression stores the value and yields true, so a single conditional either fills
    // out or reports the failure.
    ok =
        v.is_boolean() ? (out = os::Value::boolean(v.get<bool>()), true) : fail(error, kind, "not a Boolean");
  } else if (kind == "int") {
    auto i = integerOf(v);
    ok = i ? (out = os::Value::integer(*i), true) : fail(error, kind, "not an integer");
  } else if (kind == "real") {
    // Whole numbers are accepted as well: {"real": 2} gives a Real, whereas a bare 2 inside an
    // array becomes an Int.
    ok = v.is_number() ? (out = os::Value::real(v.get<double>()), true) : fail(error, kind, "not a number");
  } else if (kind == "string") {
    ok = v.is_string() ? (out = os::Value::string(v.get<std::string>()), true)
                       : fail(error, kind, "not a string");
  } else if (kind == "date") {
    ok = dateFromJson(v, kind, out, error);
  } else if (kind == "data") {
    ok = dataFromJson(v, kind, out, error);
  } else if (kind == "array") {
    ok = arrayFromJson(v, kind, out, error);
  } else if (kind == "dict") {
    // The kind serves as the start of the path, so a problem under key "a" is reported at
    // "dict.a".
    ok = dictFromJson(v, kind, out, error);
  } else {
    fail(error, "", "unknown kind \"" + kind + "\"");
  }
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace sim
