#include "platform/os/value.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/os/files.h"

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
  auto it = d->find(std::string(key));
  return it == d->end() ? nullptr : &it->second;
}

bool Value::operator==(const Value& other) const { return v_ == other.v_; }

// ---- JSON ----

bool jsonNestingWithinLimit(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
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
      return *v.asReal();
    case Value::Kind::String:
      return *v.asString();
    case Value::Kind::Date:
      return v.asDate()->secondsSince1970;
    case Value::Kind::Data:
      return *v.asData();
    case Value::Kind::Array: {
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

// ---- Property lists ----

namespace {

struct PlistFree {
  void operator()(void* p) const {
    if (p) plist_free(p);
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
  if (!(s > -kMax)) return plist_new_date(-static_cast<int32_t>(kMax), 0);
  if (!(s < kMax)) return plist_new_date(static_cast<int32_t>(kMax), 0);
  int64_t micros = std::llround(d.secondsSince1970 * 1e6) - kEpoch2001 * kMicro;
  // Seconds truncated toward zero and the fraction with the same sign: the split libplist's
  // reader makes, so readDate can find the value again bit for bit.
  return plist_new_date(static_cast<int32_t>(micros / kMicro), static_cast<int32_t>(micros % kMicro));
}

Date fromMicros2001(int64_t micros) { return Date{static_cast<double>(micros + kEpoch2001 * kMicro) / 1e6}; }

Date readDate(plist_t node) {
  int32_t sec32 = 0, usec32 = 0;
  plist_get_date_val(node, &sec32, &usec32);
  const int64_t sec = sec32, usec = usec32;
  // libplist hands the fraction back truncated and without its sign, so one microsecond or the
  // sign can be off; the candidate whose stored double is identical is the exact value.
  int signs[2] = {sec < 0 ? -1 : 1, sec == 0 ? -1 : 0};
  for (int sign : signs) {
    for (int64_t k = 0; sign != 0 && k <= 1; ++k) {
      int64_t cand = sign * (usec + k);
      if (cand < std::numeric_limits<int32_t>::min() || cand > std::numeric_limits<int32_t>::max()) continue;
      PlistPtr probe(plist_new_date(sec32, static_cast<int32_t>(cand)));
      if (plist_compare_node_value(node, probe.get())) return fromMicros2001(sec * kMicro + cand);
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
      return plist_new_bool(*v.asBool() ? 1 : 0);
    case Value::Kind::Int:
      return plist_new_uint(static_cast<uint64_t>(*v.asInt()));
    case Value::Kind::Real:
      return plist_new_real(*v.asReal());
    case Value::Kind::String:
      return plist_new_string(plistText(*v.asString()).c_str());
    case Value::Kind::Date:
      return newDate(*v.asDate());
    case Value::Kind::Data: {
      const std::string& b = *v.asData();
      return plist_new_data(b.data(), b.size());
    }
    case Value::Kind::Array: {
      plist_t a = plist_new_array();
      for (const auto& e : *v.asArray()) {
        if (plist_t item = toPlist(e)) plist_array_append_item(a, item);
      }
      return a;
    }
    case Value::Kind::Dict: {
      plist_t d = plist_new_dict();
      for (const auto& [k, e] : *v.asDict()) {
        if (plist_t item = toPlist(e)) plist_dict_set_item(d, plistText(k).c_str(), item);
      }
      return d;
    }
  }
  return nullptr;
}

std::optional<Value> fromPlist(plist_t node, int depth) {
  if (!node || depth > kMaxNestingDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value::boolean(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value::integer(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value::real(d);
    }
    case PLIST_STRING: {
      uint64_t len = 0;
      const char* p = plist_get_string_ptr(node, &len);
      // A text ends at a NUL byte, as the writer ends it, so what is read saves back the same.
      const std::string_view text = p ? std::string_view(p, len) : std::string_view();
      return Value::string(std::string(text.substr(0, text.find('\0'))));
    }
    case PLIST_DATE:
      return Value::date(readDate(node));
    case PLIST_DATA: {
      uint64_t len = 0;
      const char* p = plist_get_data_ptr(node, &len);
      return Value::data(p ? std::string(p, len) : std::string());
    }
    case PLIST_ARRAY: {
      Value::Array a;
      uint32_t n = plist_array_get_size(node);
      a.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        auto e = fromPlist(plist_array_get_item(node, i), depth + 1);
        if (!e) return std::nullopt;
        a.push_back(std::move(*e));
      }
      return Value::array(std::move(a));
    }
    case PLIST_DICT: {
      Value::Dict d;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return std::nullopt;
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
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

// The XML form read the way libplist reads its markup, counting only <array> and <dict>: comments
// and CDATA sections are opaque, processing instructions and tags end at the first closing mark
// outside double quotes, an empty-element tag is a level that closes at once. Wherever this
// reading and libplist's could part, libplist stops with an error first, or the text is refused
// here (a '<' inside a tag, an internal DTD subset, a closer with nothing open): no nesting
// libplist builds goes uncounted.
bool xmlNestingWithinLimit(std::string_view x) {
  constexpr auto npos = std::string_view::npos;
  size_t i = 0;
  // Moves i past `end`; with `quotes`, an `end` between double quotes does not count.
  auto skipPast = [&](std::string_view end, bool quotes) {
    while (i < x.size()) {
      if (quotes && x[i] == '"') {
        const size_t q = x.find('"', i + 1);
        if (q == npos) return false;
        i = q + 1;
      } else if (x.substr(i, end.size()) == end) {
        i += end.size();
        return true;
      } else {
        ++i;
      }
    }
    return false;
  };
  int depth = 0;
  while ((i = x.find('<', i)) != npos) {
    ++i;
    const std::string_view rest = x.substr(i);
    if (rest.starts_with("!--")) {
      i += 3;
      if (!skipPast("-->", false)) return false;
      continue;
    }
    if (rest.starts_with("![CDATA[")) {
      i += 8;
      if (!skipPast("]]>", false)) return false;
      continue;
    }
    if (rest.starts_with('?')) {
      if (!skipPast("?>", true)) return false;
      continue;
    }
    const bool declaration = rest.starts_with('!');
    const size_t start = i;
    while (i < x.size() && x[i] != '>') {
      if (x[i] == '<' || (declaration && x[i] == '[')) return false;
      if (x[i] == '"') {
        const size_t q = x.find('"', i + 1);
        if (q == npos) return false;
        i = q;
      }
      ++i;
    }
    if (i >= x.size()) return false;
    std::string_view tag = x.substr(start, i - start);
    ++i;
    if (declaration) continue;
    const bool empty = tag.ends_with('/');
    const bool closing = tag.starts_with('/');
    if (closing) tag.remove_prefix(1);
    const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (name != "array" && name != "dict") continue;
    if (closing) {
      if (!empty && --depth < 0) return false;
    } else if (depth + 1 > kMaxNestingDepth) {
      return false;  // an empty one is a level too
    } else if (!empty) {
      ++depth;
    }
  }
  return true;
}

// The binary form's object graph, walked on the bytes before libplist sees them:
// - libplist aborts (an assert) when a dictionary key holds a NUL character;
// - it recurses once per level of nesting, so a chain of containers deeper than kMaxNestingDepth
//   (or a reference cycle) is refused;
// - it unfolds every reference afresh, so a few shared containers can stand for an exponential
//   number of values; more than kMaxPlistObjects is refused.
// Structure this walk cannot follow is rejected too.
bool binaryIsSafe(std::string_view b) {
  constexpr size_t kTrailer = 32;
  if (b.size() < 8 + kTrailer) return false;
  const size_t end = b.size() - kTrailer;
  auto byteAt = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  auto readBe = [&](uint64_t off, size_t n, uint64_t& out) {
    if (n == 0 || n > 8 || off > b.size() || b.size() - off < n) return false;
    out = 0;
    for (size_t k = 0; k < n; ++k) out = (out << 8) | byteAt(static_cast<size_t>(off + k));
    return true;
  };
  const size_t offsetSize = byteAt(end + 6), refSize = byteAt(end + 7);
  uint64_t count = 0, table = 0, top = 0;
  if (!readBe(end + 8, 8, count) || !readBe(end + 16, 8, top) || !readBe(end + 24, 8, table)) return false;
  if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8) return false;
  if (table > end || count > (end - table) / offsetSize || top >= count) return false;

  auto objectAt = [&](uint64_t index, uint64_t& off) {
    return index < count && readBe(table + index * offsetSize, offsetSize, off) && off < end;
  };
  // An object's length: the marker's low nibble, or an integer object right after it.
  auto lengthOf = [&](uint64_t& pos, uint8_t marker, uint64_t& length) {
    if ((marker & 0x0F) != 0x0F) {
      length = marker & 0x0F;
      return true;
    }
    if (pos >= end || (byteAt(pos) >> 4) != 0x1) return false;
    size_t n = size_t{1} << (byteAt(pos) & 0x0F);
    if (!readBe(pos + 1, n, length)) return false;
    pos += 1 + n;
    return true;
  };
  // A container's references (a dictionary's keys, then its values): where they start and how
  // many. False for an object that refers to nothing, or a container that does not fit.
  auto referencesOf = [&](uint64_t index, uint64_t& pos, uint64_t& refs, bool& broken) {
    uint64_t off = 0;
    broken = !objectAt(index, off);
    if (broken) return false;
    const uint8_t marker = byteAt(off), type = marker >> 4;
    if (type < 0xA || type > 0xD) return false;
    pos = off + 1;
    uint64_t members = 0;
    broken = !lengthOf(pos, marker, members) || pos > end || members > (end - pos) / refSize;
    if (broken || (type == 0xD && members > (end - pos) / refSize / 2)) {
      broken = true;
      return false;
    }
    refs = type == 0xD ? members * 2 : members;
    return true;
  };
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t pos = 0, refs = 0;
    bool broken = false;
    const bool container = referencesOf(i, pos, refs, broken);
    if (broken) return false;
    uint64_t off = 0;
    if (!container || !objectAt(i, off) || (byteAt(off) >> 4) != 0xD) continue;
    for (uint64_t k = 0; k < refs / 2; ++k) {
      uint64_t ref = 0, keyOff = 0, length = 0;
      if (!readBe(pos + k * refSize, refSize, ref) || !objectAt(ref, keyOff)) return false;
      const uint8_t keyMarker = byteAt(keyOff);
      const uint8_t type = keyMarker >> 4;
      if (type != 0x5 && type != 0x6) continue;  // not a string: libplist refuses it itself
      uint64_t text = keyOff + 1;
      if (!lengthOf(text, keyMarker, length) || text > end || length > end) return false;
      const uint64_t unit = type == 0x6 ? 2 : 1;
      if (length * unit > end - text) return false;
      for (uint64_t j = 0; j < length; ++j) {
        bool nul = true;
        for (uint64_t u = 0; u < unit; ++u) nul = nul && byteAt(text + j * unit + u) == 0;
        if (nul) return false;
      }
    }
  }

  // Depth-first from the top object, with an explicit stack of the open containers. Each object's
  // height (containers on its deepest path down) and unfolded size are kept once known.
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> state(count, kUnseen);
  std::vector<uint16_t> height(count, 0);
  std::vector<uint64_t> size(count, 0);
  struct Frame {
    uint64_t index, pos, refs, next;
  };
  std::vector<Frame> path;
  // Enters `index` below the path; false when that breaks a limit or the structure.
  auto enter = [&](uint64_t index) {
    if (state[index] == kOpen) return false;  // a cycle: nesting without end
    if (state[index] == kDone) return path.size() + height[index] <= static_cast<size_t>(kMaxNestingDepth);
    uint64_t pos = 0, refs = 0;
    bool broken = false;
    if (!referencesOf(index, pos, refs, broken)) {
      if (broken) return false;
      state[index] = kDone;
      size[index] = 1;
      return true;
    }
    if (path.size() >= static_cast<size_t>(kMaxNestingDepth)) return false;
    state[index] = kOpen;
    size[index] = 1;
    path.push_back({index, pos, refs, 0});
    return true;
  };
  // A finished child's height and size go into its parent's.
  auto fold = [&](uint64_t parent, uint64_t child) {
    height[parent] = std::max(height[parent], height[child]);
    size[parent] = std::min(size[parent] + size[child], kMaxPlistObjects + 1);
    return size[parent] <= kMaxPlistObjects;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.next == f.refs) {
      const uint64_t done = f.index;
      ++height[done];  // itself, above its deepest child
      state[done] = kDone;
      path.pop_back();
      if (!path.empty() && !fold(path.back().index, done)) return false;
      continue;
    }
    uint64_t child = 0;
    if (!readBe(f.pos + f.next * refSize, refSize, child) || child >= count) return false;
    ++f.next;
    const uint64_t parent = f.index;  // f goes when enter() opens the child
    if (!enter(child)) return false;
    if (state[child] == kDone && !fold(parent, child)) return false;
  }
  return true;
}

bool fitsLength(std::string_view s) { return s.size() <= std::numeric_limits<uint32_t>::max(); }

std::string writePlist(const Value& v, void (*write)(plist_t, char**, uint32_t*), void (*release)(char*)) {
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

std::optional<Value> plistFromXml(std::string_view xml) {
  if (xml.empty() || !fitsLength(xml) || !xmlNestingWithinLimit(xml)) return std::nullopt;
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  PlistPtr owner(root);
  return fromPlist(root, 0);
}

std::optional<Value> plistFromBinary(std::string_view bytes) {
  if (!fitsLength(bytes) || !binaryIsSafe(bytes)) return std::nullopt;
  plist_t root = nullptr;
  plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  PlistPtr owner(root);
  return fromPlist(root, 0);
}

std::optional<Value> plistFromAny(std::string_view bytes) {
  if (bytes.substr(0, 8) == "bplist00") return plistFromBinary(bytes);
  return plistFromXml(bytes);
}

std::string plistToXml(const Value& v) { return writePlist(v, plist_to_xml, plist_to_xml_free); }

std::string plistToBinary(const Value& v) { return writePlist(v, plist_to_bin, plist_to_bin_free); }

}  // namespace os
