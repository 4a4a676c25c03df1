#include "platform/os/plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/os/files.h"
#include "platform/os/loaded_library.h"
#include "platform/os/plist_checks.h"
#include "platform/os/value.h"

namespace os {

namespace {

// libplist is opened when a property list is first read or written: a first start has none to
// read, and its first window does not wait for the library.
// clang-format off
#define QUORVEL_PLIST_FUNCTIONS(X) \
  X(free) X(new_date) X(get_date_val) X(compare_node_value) X(new_bool) X(new_uint) X(new_real) \
  X(new_string) X(new_data) X(new_array) X(array_append_item) X(new_dict) X(dict_set_item) \
  X(get_node_type) X(get_bool_val) X(get_uint_val) X(get_real_val) X(get_string_ptr) X(get_data_ptr) \
  X(array_get_size) X(array_get_item) X(dict_new_iter) X(dict_next_item) X(from_xml) X(from_bin) \
  X(to_xml) X(to_xml_free) X(to_bin) X(to_bin_free)
// clang-format on

struct Plist {
#define QUORVEL_PLIST_POINTER(name) decltype(&::plist_##name) name = nullptr;
  QUORVEL_PLIST_FUNCTIONS(QUORVEL_PLIST_POINTER)
#undef QUORVEL_PLIST_POINTER
  bool ready = false;
};

const Plist& lib() {
  static const Plist loaded =
      QUORVEL_LOADED_FUNCTIONS(Plist, "libplist-2.0.so.3", "plist_", QUORVEL_PLIST_FUNCTIONS);
  return loaded;
}

struct PlistFree {
  void operator()(void* p) const {
    if (p) lib().free(p);
  }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Property-list dates count from 2001-01-01.
constexpr int64_t kEpoch2001 = 978307200;
constexpr int64_t kMicro = 1000000;

plist_t newDate(Date d) {
  // libplist keeps int32 seconds and int32 microseconds since 2001; whole microseconds are kept.
  double s = d.secondsSince1970 - static_cast<double>(kEpoch2001);
  constexpr double kMax = std::numeric_limits<int32_t>::max() - 1;
  if (!(s > -kMax)) return lib().new_date(-static_cast<int32_t>(kMax), 0);
  if (!(s < kMax)) return lib().new_date(static_cast<int32_t>(kMax), 0);
  int64_t micros = std::llround(d.secondsSince1970 * 1e6) - kEpoch2001 * kMicro;
  // Seconds truncated toward zero and the fraction with the same sign: the split libplist's
  // reader makes, so readDate can find the value again bit for bit.
  return lib().new_date(static_cast<int32_t>(micros / kMicro), static_cast<int32_t>(micros % kMicro));
}

Date fromMicros2001(int64_t micros) { return Date{static_cast<double>(micros + kEpoch2001 * kMicro) / 1e6}; }

Date readDate(plist_t node) {
  int32_t sec32 = 0, usec32 = 0;
  lib().get_date_val(node, &sec32, &usec32);
  const int64_t sec = sec32, usec = usec32;
  // libplist hands the fraction back truncated and without its sign, so one microsecond or the
  // sign can be off; the candidate whose stored double is identical is the exact value.
  int signs[2] = {sec < 0 ? -1 : 1, sec == 0 ? -1 : 0};
  for (int sign : signs) {
    for (int64_t k = 0; sign != 0 && k <= 1; ++k) {
      int64_t cand = sign * (usec + k);
      if (cand < std::numeric_limits<int32_t>::min() || cand > std::numeric_limits<int32_t>::max()) continue;
      PlistPtr probe(lib().new_date(sec32, static_cast<int32_t>(cand)));
      if (lib().compare_node_value(node, probe.get())) return fromMicros2001(sec * kMicro + cand);
    }
  }
  return fromMicros2001(sec * kMicro + (sec < 0 ? -usec : usec));
}

// A text that is not UTF-8 (a Latin-1 folder name, say) would make the whole file unreadable on
// the next start: such bytes are written as U+FFFD instead.
std::string plistText(const std::string& text) { return isValidUtf8(text) ? text : validUtf8(text); }

plist_t toPlist(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return lib().new_bool(*v.asBool() ? 1 : 0);
    case Value::Kind::Int:
      return lib().new_uint(static_cast<uint64_t>(*v.asInt()));
    case Value::Kind::Real:
      return lib().new_real(*v.asReal());
    case Value::Kind::String:
      return lib().new_string(plistText(*v.asString()).c_str());
    case Value::Kind::Date:
      return newDate(*v.asDate());
    case Value::Kind::Data: {
      const std::string& b = *v.asData();
      return lib().new_data(b.data(), b.size());
    }
    case Value::Kind::Array: {
      plist_t a = lib().new_array();
      for (const auto& e : *v.asArray()) {
        if (plist_t item = toPlist(e)) lib().array_append_item(a, item);
      }
      return a;
    }
    case Value::Kind::Dict: {
      plist_t d = lib().new_dict();
      for (const auto& [k, e] : *v.asDict()) {
        if (plist_t item = toPlist(e)) lib().dict_set_item(d, plistText(k).c_str(), item);
      }
      return d;
    }
  }
  return nullptr;
}

std::optional<Value> fromPlist(plist_t node, int depth) {
  if (!node || depth > kMaxNestingDepth) return std::nullopt;
  switch (lib().get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      lib().get_bool_val(node, &b);
      return Value::boolean(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      lib().get_uint_val(node, &u);
      return Value::integer(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      lib().get_real_val(node, &d);
      return Value::real(d);
    }
    case PLIST_STRING: {
      uint64_t len = 0;
      const char* p = lib().get_string_ptr(node, &len);
      // A text ends at a NUL byte, as the writer ends it, so what is read saves back the same.
      const std::string_view text = p ? std::string_view(p, len) : std::string_view();
      return Value::string(std::string(text.substr(0, text.find('\0'))));
    }
    case PLIST_DATE:
      return Value::date(readDate(node));
    case PLIST_DATA: {
      uint64_t len = 0;
      const char* p = lib().get_data_ptr(node, &len);
      return Value::data(p ? std::string(p, len) : std::string());
    }
    case PLIST_ARRAY: {
      Value::Array a;
      uint32_t n = lib().array_get_size(node);
      a.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        auto e = fromPlist(lib().array_get_item(node, i), depth + 1);
        if (!e) return std::nullopt;
        a.push_back(std::move(*e));
      }
      return Value::array(std::move(a));
    }
    case PLIST_DICT: {
      Value::Dict d;
      plist_dict_iter it = nullptr;
      lib().dict_new_iter(node, &it);
      if (!it) return std::nullopt;
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        lib().dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        auto e = fromPlist(item, depth + 1);
        if (!e || !key) ok = false;
        if (ok) d.insert_or_assign(std::string(key), std::move(*e));
        std::free(key);
        if (!ok) break;
      }
      std::free(it);
      if (!ok) return std::nullopt;
      return Value::dict(std::move(d));
    }
    default:
      // Keys outside a dictionary, archiver UIDs: nothing a Value can hold faithfully.
      return std::nullopt;
  }
}

bool fitsLength(std::string_view s) { return s.size() <= std::numeric_limits<uint32_t>::max(); }

std::string writePlist(const Value& v, void (*write)(plist_t, char**, uint32_t*), void (*release)(char*)) {
  if (!lib().ready) return {};
  PlistPtr root(toPlist(v));
  if (!root) return {};
  char* out = nullptr;
  uint32_t len = 0;
  write(root.get(), &out, &len);
  std::string s = out ? std::string(out, len) : std::string();
  if (out) release(out);
  return s;
}

}  // namespace

bool plistLibraryLoaded() { return lib().ready; }

std::optional<Value> plistFromXml(std::string_view xml) {
  if (!lib().ready || xml.empty() || !fitsLength(xml) || !xmlNestingWithinLimit(xml)) return std::nullopt;
  plist_t root = nullptr;
  lib().from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  PlistPtr owner(root);
  return fromPlist(root, 0);
}

std::optional<Value> plistFromBinary(std::string_view bytes) {
  if (!lib().ready || !fitsLength(bytes) || !binaryIsSafe(bytes)) return std::nullopt;
  plist_t root = nullptr;
  lib().from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  PlistPtr owner(root);
  return fromPlist(root, 0);
}

std::optional<Value> plistFromAny(std::string_view bytes) {
  if (bytes.substr(0, 8) == "bplist00") return plistFromBinary(bytes);
  return plistFromXml(bytes);
}

std::string plistToXml(const Value& v) { return writePlist(v, lib().to_xml, lib().to_xml_free); }

std::string plistToBinary(const Value& v) { return writePlist(v, lib().to_bin, lib().to_bin_free); }

}  // namespace os
