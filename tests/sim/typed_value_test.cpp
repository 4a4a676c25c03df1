// Typed defaults values in JSON: each kind keeps its kind both ways.
#include "platform/sim/typed_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_host.h"

namespace {

using os::Value;

TEST(TypedValue, EveryKindRoundTripsWithItsKind) {
  sim::MachineOptions options;
  // Berlin is one hour ahead of UTC in January, so 11:00 UTC must be written as 12:00. A converter
  // that ignored the zone would fail here.
  options.timeZone = "Europe/Berlin";
  sim::SimHost host(options);                               // dates are local wall time of the installed host
  const os::Date noon = os::Date::fromSeconds(1704106800);  // 2024-01-01 11:00:00 UTC
  struct Case {
    Value value;
    const char* json;
  };
  // At the top level each kind is named by a one-key object. Inside arrays and dictionaries the
  // kinds JSON can tell apart stand bare, while dates and data keep their key. The data case
  // passes its length, 3, because its first byte is zero and would end a C string; the bytes 00 ff
  // 10 are AP8Q in base64.
  const Case cases[] = {
      {Value::boolean(true), R"({"bool":true})"},
      {Value::integer(1), R"({"int":1})"},
      {Value::real(1.0), R"({"real":1.0})"},
      {Value::string("1"), R"({"string":"1"})"},
      {Value::date(noon), R"({"date":"2024-01-01 12:00:00"})"},
      {Value::data(std::string("\x00\xff\x10", 3)), R"({"data":"AP8Q"})"},
      {Value::array({Value::boolean(false), Value::integer(2), Value::real(2.5), Value::string("s"),
                     Value::date(noon), Value::data("ab"), Value::array({Value::integer(3)})}),
       R"({"array":[false,2,2.5,"s",{"date":"2024-01-01 12:00:00"},{"data":"YWI="},[3]]})"},
      {Value::dict({{"n", Value::real(-0.5)}, {"inner", Value::dict({{"k", Value::string("v")}})}}),
       R"({"dict":{"inner":{"k":"v"},"n":-0.5}})"},
  };
  for (const auto& c : cases) {
    nlohmann::json j = sim::typedValueToJson(c.value);
    // Compares the exact text, so a real 1 has to print as 1.0, and the dictionary's keys come out
    // sorted, inner before n, although n was given first.
    EXPECT_EQ(j.dump(), c.json);
    std::string error;
    // Reads the expected text and not j, so that a mistake in writing can't be cancelled out by
    // the same mistake in reading.
    auto back = sim::typedValueFromJson(nlohmann::json::parse(c.json), &error);
    ASSERT_TRUE(back) << c.json << ": " << error;
    EXPECT_EQ(*back, c.value) << c.json;
    EXPECT_EQ(back->kind(), c.value.kind()) << c.json;
  }
}

TEST(TypedValue, ReadsFractionalDatesAndRejectsWhatIsNotATypedValue) {
  auto d = sim::typedValueFromJson(nlohmann::json::parse(R"({"date":"2024-01-01 08:00:00.250"})"));
  ASSERT_TRUE(d);
  // A quarter of a second has an exact binary form, so the doubles can be compared for equality.
  EXPECT_EQ(d->asDate()->secondsSince1970, 1704096000.25);  // no host: UTC

  // In turn: a bare value, four contents that don't suit their key, an unreadable date, two keys
  // at once, an unknown key, and a month 13 inside an array, which must make the whole array fail.
  for (const char* bad : {R"(1)", R"({"int":1.5})", R"({"bool":1})", R"({"real":"1"})", R"({"data":"A"})",
                          R"({"date":"yesterday"})", R"({"int":1,"real":2})", R"({"kind":1})",
                          R"({"array":[{"date":"2024-13-01 00:00:00"}]})"}) {
    // New for each case, so a message left by an earlier one can't pass for this one's.
    std::string error;
    EXPECT_FALSE(sim::typedValueFromJson(nlohmann::json::parse(bad), &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
