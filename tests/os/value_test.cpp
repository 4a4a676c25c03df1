/*
 * Checks that values keep their exact kind in memory, in JSON and in both property-list forms.
 * Trees are built by hand, sent through a writer and the matching reader, and compared whole;
 * everyKind supplies the sample shared by the round-trip and damage tests. The nesting tests
 * instead assemble their JSON, XML and binary input with small text and byte helpers, so the
 * readers also meet shapes that the writers would not produce. Readers answer unusable input with
 * nullopt.
 */
#include "platform/os/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/plist.h"
#include "platform/os/random.h"

namespace os {
namespace {

using namespace std::string_literals;

TEST(ValueKinds, TypedReadsNeverConvert) {
  // Four values that all look like one but differ in kind, so a hidden conversion would show as a
  // filled read or as an equality.
  const Value b = Value::boolean(true), i = Value::integer(1), r = Value::real(1.0), s = Value::string("1");
  EXPECT_EQ(b.asBool(), true);
  EXPECT_EQ(b.asInt(), std::nullopt);
  EXPECT_EQ(i.asBool(), std::nullopt);
  EXPECT_EQ(i.asReal(), std::nullopt);
  EXPECT_EQ(r.asInt(), std::nullopt);
  EXPECT_EQ(s.asInt(), std::nullopt);
  // Strings and data are read through pointers, so a wrong kind gives null here where the scalar
  // reads give nullopt.
  EXPECT_EQ(i.asString(), nullptr);
  EXPECT_EQ(s.asData(), nullptr);
  EXPECT_NE(b, i);
  EXPECT_NE(i, r);
  EXPECT_NE(Value::string("x"), Value::data("x"));
  EXPECT_TRUE(Value().isNull());
}

TEST(ValueKinds, FindLooksIntoDictionariesOnly) {
  Value d = Value::dict({{"a", Value::integer(2)}});
  ASSERT_NE(d.find("a"), nullptr);
  EXPECT_EQ(d.find("a")->asInt(), 2);
  EXPECT_EQ(d.find("b"), nullptr);
  EXPECT_EQ(Value::array({Value::integer(2)}).find("a"), nullptr);
}

TEST(ValueJson, NumberKindsFollowTheText) {
  // A fraction or exponent in the text makes a real, so 30 and 30.0 differ in kind. "big" is 2^64
  // - 1, beyond the int64 maximum of 2^63 - 1, and must become a real instead of wrapping to -1.
  auto j = nlohmann::json::parse(
      R"({"t":true,"f":false,"i":30,"neg":-3,"r":30.0,"e":1e3,"big":18446744073709551615,)"
      R"("max":9223372036854775807,"n":null,"s":"x","a":[1,2.5],"o":{"k":[]}})");
  Value v = valueFromJson(j);
  EXPECT_EQ(v.find("t")->asBool(), true);
  EXPECT_EQ(v.find("f")->asBool(), false);
  EXPECT_EQ(v.find("i")->asInt(), 30);
  EXPECT_EQ(v.find("neg")->asInt(), -3);
  EXPECT_EQ(v.find("r")->asReal(), 30.0);
  EXPECT_EQ(v.find("e")->asReal(), 1000.0);
  EXPECT_EQ(v.find("big")->kind(), Value::Kind::Real);
  EXPECT_EQ(v.find("max")->asInt(), std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(v.find("n")->isNull());
  EXPECT_EQ(*v.find("s")->asString(), "x");
  EXPECT_EQ(*v.find("a"), Value::array({Value::integer(1), Value::real(2.5)}));
  EXPECT_EQ(*v.find("o"), Value::dict({{"k", Value::array()}}));
}

TEST(ValueJson, WritingKeepsKinds) {
  Value v = Value::dict({{"b", Value::boolean(true)},
                         {"i", Value::integer(30)},
                         {"r", Value::real(30.0)},
                         {"n", Value()},
                         {"a", Value::array({Value::string("x")})}});
  // Keys come out in sorted order whatever the order of insertion. The real is written as 30.0,
  // not 30, which is what lets the next line read it back as a real.
  EXPECT_EQ(valueToJson(v).dump(), R"({"a":["x"],"b":true,"i":30,"n":null,"r":30.0})");
  EXPECT_EQ(valueFromJson(valueToJson(v)), v);
}

TEST(ValueJson, DateAndDataHaveJsonStandIns) {
  // JSON has neither kind, so a date becomes its seconds and data becomes a string of the raw
  // bytes. Reading them back would give a real and a string, which is why this test checks one
  // direction only.
  EXPECT_EQ(valueToJson(Value::date(Date{1700000000.5})), nlohmann::json(1700000000.5));
  auto data = valueToJson(Value::data("a\0\xff"s));
  ASSERT_TRUE(data.is_string());
  EXPECT_EQ(data.get<std::string>(), "a\0\xff"s);
  // The header's advice for bytes that are not UTF-8.
  EXPECT_NO_THROW(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Holds neighbours that a careless format could merge, such as true, 1, 1.0 and "1", along with
// the int64 limits, empty data and bytes with a NUL inside. Null is left out because it has no
// property-list form and would break the equality checks. The XML test replaces "date" by key, so
// that entry must stay.
Value everyKind() {
  return Value::dict({
      {"bool", Value::boolean(true)},
      {"false", Value::boolean(false)},
      {"int", Value::integer(1)},
      {"negative", Value::integer(-42)},
      {"min", Value::integer(std::numeric_limits<int64_t>::min())},
      {"max", Value::integer(std::numeric_limits<int64_t>::max())},
      {"real", Value::real(1.0)},
      {"tenth", Value::real(0.1)},
      {"string", Value::string("1")},
      {"unicode", Value::string("é€😀 <&>")},
      {"date", Value::date(Date{1700000000.123456})},
      {"data", Value::data("a\0b\xff"s)},
      {"emptyData", Value::data("")},
      {"array", Value::array({Value::integer(1), Value::string("two"), Value::array()})},
      {"dict", Value::dict({{"inner", Value::dict({{"deep", Value::real(-2.5)}})}})},
  });
}

TEST(ValuePlist, BinaryRoundTripsEveryKindExactly) {
  const Value v = everyKind();
  std::string bin = plistToBinary(v);
  ASSERT_EQ(bin.substr(0, 8), "bplist00");
  EXPECT_EQ(plistFromBinary(bin), v);
  EXPECT_EQ(plistFromAny(bin), v);
}

TEST(ValuePlist, BinaryDatesKeepEveryMicrosecond) {
  // libplist hands fractions back truncated; every one of these must still come back bit for bit.
  Random random(7);
  Value::Array dates;
  // 978307200 is the start of 2001 in UTC, the moment from which property lists count dates.
  // Values just before and after it, and some before 1970, cover both signs of the stored offset.
  for (double fixed : {0.0, 978307200.0, 978307199.5, 978307200.25, 978307200.000001, -0.5, -1234.000001,
                       1700000000.999999, 1700000000.123456, 2000000000.5}) {
    dates.push_back(Value::date(Date{fixed}));
  }
  for (int k = 0; k < 2000; ++k) {
    int64_t seconds = 600000000 + static_cast<int64_t>(random.uniform(1500000000));
    int64_t micros = random.uniform(1000000);
    // Adding up whole microseconds and dividing once gives the double nearest to that microsecond.
    // The sum stays below 2.1e15, under 2^53, so the conversion to double is exact and the
    // division is the only rounding.
    dates.push_back(Value::date(Date{static_cast<double>(seconds * 1000000 + micros) / 1e6}));
  }
  auto back = plistFromBinary(plistToBinary(Value::array(dates)));
  ASSERT_TRUE(back && back->asArray());
  ASSERT_EQ(back->asArray()->size(), dates.size());
  for (size_t k = 0; k < dates.size(); ++k) {
    // Compares the doubles exactly, since a tolerance would hide the lost fraction bits this test
    // is about.
    EXPECT_EQ((*back->asArray())[k].asDate()->secondsSince1970, dates[k].asDate()->secondsSince1970)
        << std::to_string(dates[k].asDate()->secondsSince1970);
  }
}

TEST(ValuePlist, XmlIsAVersionOnePropertyList) {
  std::string xml = plistToXml(everyKind());
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist", 0), 0u) << xml;
  EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
  auto back = plistFromXml(xml);
  ASSERT_TRUE(back);
  // XML keeps dates to the second; everything else comes back as it was.
  Value expected = everyKind();
  (*expected.asDict())["date"] = Value::date(Date{1700000000});
  EXPECT_EQ(*back, expected);
  EXPECT_EQ(plistFromAny(xml), expected);
}

TEST(ValuePlist, ReadsHandWrittenXml) {
  auto v = plistFromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Label</key><string>com.example.agent</string>
  <key>RunAtLoad</key><true/>
  <key>Interval</key><integer>-7</integer>
  <key>Ratio</key><real>0.5</real>
  <key>When</key><date>2001-01-01T00:00:10Z</date>
  <key>Blob</key><data>AAEC</data>
  <key>Args</key><array><string>a</string></array>
</dict>
</plist>)");
  ASSERT_TRUE(v);
  // The date is ten seconds past the start of 2001, so 978307200 + 10. The s suffix on the blob
  // matters: its first byte is NUL, and a plain literal would arrive empty.
  EXPECT_EQ(*v, Value::dict({{"Label", Value::string("com.example.agent")},
                             {"RunAtLoad", Value::boolean(true)},
                             {"Interval", Value::integer(-7)},
                             {"Ratio", Value::real(0.5)},
                             {"When", Value::date(Date{978307210})},
                             {"Blob", Value::data("\x00\x01\x02"s)},
                             {"Args", Value::array({Value::string("a")})}}));
}

TEST(ValuePlist, NullHasNoPlistForm) {
  Value v = Value::dict({{"keep", Value::integer(1)}, {"gone", Value()}});
  // A null inside a dictionary disappears together with its key, while a null at the top leaves
  // nothing to write and gives an empty text, which the readers refuse.
  EXPECT_EQ(plistFromBinary(plistToBinary(v)), Value::dict({{"keep", Value::integer(1)}}));
  EXPECT_EQ(plistToBinary(Value()), "");
  EXPECT_EQ(plistToXml(Value()), "");
}

TEST(ValuePlist, TextsEndAtANulByteWhenRead) {
  // The writer ends a text at its first NUL; the reader does too, so a read document saves back
  // the same: XML with a raw NUL, a binary ASCII string with one.
  std::string binary = plistToBinary(Value::array({Value::string("aXb")}));
  // The NUL has to be patched in after writing, because the writer would cut the text there.
  // Swapping one byte for another keeps the length, so the offsets in the binary list stay valid.
  binary[binary.find("aXb") + 1] = '\0';
  for (const std::string& document :
       {"<plist version=\"1.0\"><array><string>a\0b</string></array></plist>"s, binary}) {
    const std::optional<Value> read = plistFromAny(document);
    ASSERT_TRUE(read) << document;
    EXPECT_EQ(*read, Value::array({Value::string("a")}));
    EXPECT_EQ(plistFromBinary(plistToBinary(*read)), read);
  }
}

TEST(ValuePlist, TextsThatAreNotUtf8AreWrittenSoTheFileStillReads) {
  // A Latin-1 folder name in the settings once made the next start find the whole file unreadable.
  const Value stored =
      Value::dict({{"folder", Value::string("/home/J\xF6rg")}, {"ok\xFF", Value::string("ok\xFF")}});
  // EF BF BD is U+FFFD, the replacement character. Each bad byte turns into one, in keys as well
  // as in values, so a lookup by the original key would miss after a reload.
  const Value repaired = Value::dict({{"folder", Value::string("/home/J\xEF\xBF\xBDrg")},
                                      {"ok\xEF\xBF\xBD", Value::string("ok\xEF\xBF\xBD")}});
  EXPECT_EQ(plistFromBinary(plistToBinary(stored)), std::optional<Value>(repaired));
  EXPECT_EQ(plistFromXml(plistToXml(stored)), std::optional<Value>(repaired));
  // Well-formed texts, multi-byte ones included, go through unchanged.
  const Value fine = Value::dict({{"name", Value::string("J\xC3\xB6rg \xF0\x9F\x8C\xB1")}});
  EXPECT_EQ(plistFromBinary(plistToBinary(fine)), std::optional<Value>(fine));
}

TEST(ValuePlist, MalformedInputIsRejected) {
  const std::string xml = plistToXml(everyKind());
  const std::string cases[] = {
      "",
      "garbage",
      "<?xml",
      xml.substr(0, xml.size() / 2),
      "<plist version=\"1.0\"><dict><key>a</key>",
      "<plist version=\"1.0\"><array><string>x</array></plist>",
      "bplist00",
      "bplist00\x01\x02\x03"s,
      "\xff\xfe\x00\x01garbage"s,
  };
  // Each text goes to all three readers, so an entry belongs here only if it is invalid both as
  // XML and as binary.
  for (const auto& text : cases) {
    EXPECT_EQ(plistFromXml(text), std::nullopt) << text;
    EXPECT_EQ(plistFromBinary(text), std::nullopt) << text;
    EXPECT_EQ(plistFromAny(text), std::nullopt) << text;
  }
}

TEST(ValuePlist, DamagedBinaryNeverCrashes) {
  const std::string bin = plistToBinary(everyKind());
  // A binary list is read from its end, where a 32-byte trailer locates the offset table. Losing
  // even the last byte shifts that trailer, so each shorter prefix has to be refused.
  for (size_t len = 0; len < bin.size(); ++len) {
    EXPECT_EQ(plistFromBinary(bin.substr(0, len)), std::nullopt) << len;
  }
  // The fixed seed makes a failing input come up again on the next run.
  Random random(1);
  for (int k = 0; k < 3000; ++k) {
    std::string damaged = bin;
    // Changes one to three bytes. A new byte may equal the old one or fall inside a text, so the
    // damaged list can still be readable and the result is not compared.
    for (int flips = 1 + static_cast<int>(random.uniform(3)); flips > 0; --flips) {
      damaged[random.uniform(static_cast<uint32_t>(damaged.size()))] = static_cast<char>(random.uniform(256));
    }
    (void)plistFromBinary(damaged);  // any answer, as long as it is one
  }
  for (int k = 0; k < 300; ++k) {
    // The valid header lets the noise get past the signature check and into the binary reader. The
    // XML reader gets the same bytes without those eight.
    std::string noise = "bplist00";
    for (uint32_t n = random.uniform(200); n > 0; --n) noise += static_cast<char>(random.uniform(256));
    (void)plistFromAny(noise);
    (void)plistFromXml(noise.substr(8));
  }
}

// ---- Nesting limits ----

std::string repeated(std::string_view unit, int times) {
  std::string out;
  out.reserve(unit.size() * static_cast<size_t>(times));
  for (int k = 0; k < times; ++k) out += unit;
  return out;
}

// The depth includes the innermost array: depth 1 gives "[]" and depth 2 gives "[[]]".
std::string nestedJson(int depth) { return repeated("[", depth) + repeated("]", depth); }

std::string nestedXml(int depth, std::string_view inside = "") {
  // One case below cuts off the first 21 characters, exactly the XML declaration, so that part
  // must keep its length.
  return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + repeated("<array>", depth) + std::string(inside) +
         repeated("</array>", depth) + "</plist>";
}

// A binary list made by hand, so that it can be deeper than any writer would go: object k is an
// array of `refs[k]`, the references object k refers to; the top object is 0.
std::string binaryList(const std::vector<std::vector<uint32_t>>& refs) {
  // Appends the low bytes of v, highest first, as the format requires: 258 in four bytes becomes
  // 0, 0, 1, 2.
  auto be = [](std::string& out, uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  std::string out = "bplist00";
  std::vector<uint64_t> offsets;
  for (const auto& r : refs) {
    offsets.push_back(out.size());
    // The low half of the marker holds lengths up to 14, so three references give 0xA3. The value
    // 15 means that the length follows as an integer object.
    if (r.size() < 15) {
      out += static_cast<char>(0xA0 | r.size());
    } else {
      out += '\xAF';
      out += '\x12';  // a four-byte integer with the length
      be(out, r.size(), 4);
    }
    for (uint32_t ref : r) be(out, ref, 4);
  }
  // Taken before the table is appended, because the trailer has to point at its first byte.
  const uint64_t table = out.size();
  for (uint64_t o : offsets) be(out, o, 4);
  // Starts the trailer: 6 unused bytes, 2 sizes and three 8-byte numbers, 32 bytes in all. Both
  // sizes are 4 to match the widths written above, and the numbers are the object count, the top
  // object and the table position.
  out += std::string(6, '\0');
  out += '\x04';  // offset size
  out += '\x04';  // reference size
  be(out, refs.size(), 8);
  be(out, 0, 8);
  be(out, table, 8);
  return out;
}

// A chain of `depth` arrays, each holding the next.
std::string nestedBinary(int depth) {
  std::vector<std::vector<uint32_t>> refs(static_cast<size_t>(depth));
  // The last array stays empty and ends the chain: depth 3 gives {1}, {2}, {}.
  for (int k = 0; k + 1 < depth; ++k) refs[static_cast<size_t>(k)] = {static_cast<uint32_t>(k + 1)};
  return binaryList(refs);
}

TEST(NestingLimit, JsonIsCountedOutsideStringsOnly) {
  // The check counts brackets and does not validate, so the siblings need not form one document;
  // they pass because closers lower the count again. 128 pairs make 256 levels and one more {}
  // makes 257, so these cases assume a limit of 256. After an escaped quote the string is still
  // open and its brackets are text; after an escaped backslash it has ended, and the outer array
  // puts the rest one over.
  struct Case {
    const char* name;
    std::string text;
    bool within;
  } cases[] = {
      {"at the limit", nestedJson(kMaxNestingDepth), true},
      {"one over", nestedJson(kMaxNestingDepth + 1), false},
      {"objects and arrays", repeated(R"({"a":[)", 128) + repeated("]}", 128), true},
      {"objects and arrays, one over", repeated(R"({"a":[)", 128) + "{}" + repeated("]}", 128), false},
      {"a habit 50,000 deep", R"({"morningHabits":[{"name":"x","v":)" + nestedJson(50000) + "}]}", false},
      {"brackets in a string", "[\"" + repeated("[{", 1000) + "\"]", true},
      {"after an escaped quote", "[\"\\\"" + repeated("[", 1000) + "\"]", true},
      {"after an escaped backslash", "[\"\\\\\"" + nestedJson(kMaxNestingDepth) + "]", false},
      {"siblings", repeated(nestedJson(200), 50), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonNestingWithinLimit(c.text), c.within) << c.name;
  }
}

TEST(NestingLimit, PropertyListsAreRefusedBeyondItInBothForms) {
  auto nestedValue = [](int depth) {
    Value v = Value::array();
    for (int k = 1; k < depth; ++k) v = Value::array({v});
    return v;
  };
  // The last depth is far beyond the limit, so a reader that recursed first and counted afterwards
  // would risk running out of stack.
  for (int depth : {kMaxNestingDepth, kMaxNestingDepth + 1, 200000}) {
    SCOPED_TRACE(depth);
    const bool within = depth <= kMaxNestingDepth;
    EXPECT_EQ(plistFromXml(nestedXml(depth)).has_value(), within);
    EXPECT_EQ(plistFromBinary(nestedBinary(depth)).has_value(), within);
    EXPECT_EQ(plistFromAny(nestedBinary(depth)).has_value(), within);
    if (depth < 1000) {
      // The writers' own output, and dictionaries count as arrays do.
      EXPECT_EQ(plistFromBinary(plistToBinary(nestedValue(depth))),
                within ? std::optional(nestedValue(depth)) : std::nullopt);
      Value dicts = Value::dict();
      for (int k = 1; k < depth; ++k) dicts = Value::dict({{"k", dicts}});
      EXPECT_EQ(plistFromXml(plistToXml(dicts)).has_value(), within);
    }
  }
}

TEST(NestingLimit, XmlCannotHideNestingFromTheCount) {
  const int over = kMaxNestingDepth + 1;
  // Openers that are only text must not raise the count, or good files would be refused; closers
  // that are only text must not lower it, or a level too many would slip through. An empty element
  // counts as a level while it lasts, so <dict/> inside the deepest array is one over. The DTD
  // case is refused at depth 2, so nesting is not the reason: an entity can carry tags that a
  // count over the text would miss.
  struct Case {
    const char* name;
    std::string xml;
    bool readable;
  } cases[] = {
      {"a value at the deepest level", nestedXml(kMaxNestingDepth, "<string>x</string><true/>"), true},
      {"an empty one below the deepest level", nestedXml(kMaxNestingDepth, "<dict/>"), false},
      {"openers in a comment", nestedXml(kMaxNestingDepth, "<!-- <array><array> -->"), true},
      {"openers in CDATA", nestedXml(kMaxNestingDepth - 1, "<string><![CDATA[<array><dict>]]></string>"),
       true},
      {"openers in a quoted attribute",
       "<plist version=\"<array>\">" + nestedXml(kMaxNestingDepth).substr(21), true},
      {"empty elements", nestedXml(kMaxNestingDepth - 1, "<array/><dict/>"), true},
      {"closers in a comment", nestedXml(over, repeated("<!-- </array> -->", 5)), false},
      {"closers in CDATA", nestedXml(over, "<string><![CDATA[</array></array>]]></string>"), false},
      {"closers in an attribute",
       "<plist version=\"</array></array>\">" + repeated("<array>", over) + repeated("</array>", over) +
           "</plist>",
       false},
      {"closers in an instruction", "<?x </array></array>?>" + nestedXml(over), false},
      {"an internal DTD subset", "<!DOCTYPE plist [ <!ENTITY a \"</array>\"> ]>" + nestedXml(2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plistFromXml(c.xml).has_value(), c.readable) << c.name;
  }
}

TEST(NestingLimit, BinaryReferencesCannotLoopOrMultiply) {
  // Each array refers twice to the next: 30 levels unfold into two thousand million values.
  std::vector<std::vector<uint32_t>> doubling(30);
  for (uint32_t k = 0; k + 1 < 30; ++k) doubling[k] = {k + 1, k + 1};
  // A few shared references that stay small are read as their unfolded tree.
  const std::vector<std::vector<uint32_t>> shared = {{1, 1, 2}, {2, 2}, {}};
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Value> read;
  } cases[] = {
      {"a cycle", binaryList({{1}, {0}}), std::nullopt},
      {"itself", binaryList({{0}}), std::nullopt},
      {"doubling", binaryList(doubling), std::nullopt},
      {"shared", binaryList(shared),
       Value::array({Value::array({Value::array(), Value::array()}),
                     Value::array({Value::array(), Value::array()}), Value::array()})},
      {"a reference past the objects", binaryList({{1}}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plistFromBinary(c.bytes), c.read) << c.name;
  }
}

}  // namespace
}  // namespace os
