#include "platform/os/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/os/random.h"

namespace os {
namespace {

using namespace std::string_literals;

TEST(ValueKinds, TypedReadsNeverConvert) {
  const Value b = Value::boolean(true), i = Value::integer(1), r = Value::real(1.0), s = Value::string("1");
  EXPECT_EQ(b.asBool(), true);
  EXPECT_EQ(b.asInt(), std::nullopt);
  EXPECT_EQ(i.asBool(), std::nullopt);
  EXPECT_EQ(i.asReal(), std::nullopt);
  EXPECT_EQ(r.asInt(), std::nullopt);
  EXPECT_EQ(s.asInt(), std::nullopt);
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
  EXPECT_EQ(valueToJson(v).dump(), R"({"a":["x"],"b":true,"i":30,"n":null,"r":30.0})");
  EXPECT_EQ(valueFromJson(valueToJson(v)), v);
}

TEST(ValueJson, DateAndDataHaveJsonStandIns) {
  EXPECT_EQ(valueToJson(Value::date(Date{1700000000.5})), nlohmann::json(1700000000.5));
  auto data = valueToJson(Value::data("a\0\xff"s));
  ASSERT_TRUE(data.is_string());
  EXPECT_EQ(data.get<std::string>(), "a\0\xff"s);
  // The header's advice for bytes that are not UTF-8.
  EXPECT_NO_THROW(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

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
  for (double fixed : {0.0, 978307200.0, 978307199.5, 978307200.25, 978307200.000001, -0.5, -1234.000001,
                       1700000000.999999, 1700000000.123456, 2000000000.5}) {
    dates.push_back(Value::date(Date{fixed}));
  }
  for (int k = 0; k < 2000; ++k) {
    int64_t seconds = 600000000 + static_cast<int64_t>(random.uniform(1500000000));
    int64_t micros = random.uniform(1000000);
    dates.push_back(Value::date(Date{static_cast<double>(seconds * 1000000 + micros) / 1e6}));
  }
  auto back = plistFromBinary(plistToBinary(Value::array(dates)));
  ASSERT_TRUE(back && back->asArray());
  ASSERT_EQ(back->asArray()->size(), dates.size());
  for (size_t k = 0; k < dates.size(); ++k) {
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
  EXPECT_EQ(plistFromBinary(plistToBinary(v)), Value::dict({{"keep", Value::integer(1)}}));
  EXPECT_EQ(plistToBinary(Value()), "");
  EXPECT_EQ(plistToXml(Value()), "");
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
  for (const auto& text : cases) {
    EXPECT_EQ(plistFromXml(text), std::nullopt) << text;
    EXPECT_EQ(plistFromBinary(text), std::nullopt) << text;
    EXPECT_EQ(plistFromAny(text), std::nullopt) << text;
  }
}

TEST(ValuePlist, DamagedBinaryNeverCrashes) {
  const std::string bin = plistToBinary(everyKind());
  for (size_t len = 0; len < bin.size(); ++len) {
    EXPECT_EQ(plistFromBinary(bin.substr(0, len)), std::nullopt) << len;
  }
  Random random(1);
  for (int k = 0; k < 3000; ++k) {
    std::string damaged = bin;
    for (int flips = 1 + static_cast<int>(random.uniform(3)); flips > 0; --flips) {
      damaged[random.uniform(static_cast<uint32_t>(damaged.size()))] = static_cast<char>(random.uniform(256));
    }
    (void)plistFromBinary(damaged);  // any answer, as long as it is one
  }
  for (int k = 0; k < 300; ++k) {
    std::string noise = "bplist00";
    for (uint32_t n = random.uniform(200); n > 0; --n) noise += static_cast<char>(random.uniform(256));
    (void)plistFromAny(noise);
    (void)plistFromXml(noise.substr(8));
  }
}

}  // namespace
}  // namespace os
