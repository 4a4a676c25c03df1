// The shortened routine's rules on the settings document: the 30-second cap, the ten-habit cut,
// and everything else kept.
#include "app/leaving/shortened_routine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The duration is taken as raw JSON, so a test can pass whole numbers, fractions, strings or
// values out of range. The names run from H0 upwards.
json habits(int count, const json& duration) {
  json list = json::array();
  for (int i = 0; i < count; ++i)
    list.push_back({{"name", "H" + std::to_string(i)}, {"durationSeconds", duration}});
  return list;
}

TEST(ShortenedRoutine, DurationCap) {
  struct Case {
    json duration;
    json after;
  };
  // A whole value above 30 is capped even when written as 45.0, but 45.5 is kept, and so is the
  // string "40". Values at or below 30 stay, negative ones included. The extremes check that
  // neither a huge float nor the largest signed and unsigned integers slip past the cap.
  const Case cases[] = {{31, 30},    {45.0, 30},       {45.5, 45.5},    {"40", "40"},
                        {30, 30},    {5, 5},           {0, 0},          {-3, -3},
                        {1e300, 30}, {-1e300, -1e300}, {INT64_MAX, 30}, {UINT64_MAX, 30}};
  for (const Case& c : cases) {
    json doc = {{"breakActivities", habits(1, c.duration)}};
    // False means that no habit was removed; a shortened duration alone does not make it true.
    EXPECT_FALSE(app::shortenDocument(doc));
    EXPECT_EQ(doc["breakActivities"][0]["durationSeconds"], c.after) << c.duration.dump();
  }
}

TEST(ShortenedRoutine, RoutinesKeepTheirFirstTenHabitsBreaksAreNeverCut) {
  struct Case {
    const char* what;
    int morning;
    int evening;
    bool removed;
  };
  // Ten is the limit itself and must lose nothing; eleven is the first count that does. Twelve in
  // the morning shows that one long routine is enough for true.
  for (const Case& c : {Case{"twelve morning habits", 12, 2, true}, Case{"exactly ten", 10, 10, false},
                        Case{"eleven in the evening", 3, 11, true}}) {
    SCOPED_TRACE(c.what);
    // The durations lie on both sides of the cap: 10 must stay, while 120 and 60 become 30.
    json doc = {{"morningHabits", habits(c.morning, 10)},
                {"eveningHabits", habits(c.evening, 120)},
                {"breakActivities", habits(15, 60)}};
    EXPECT_EQ(app::shortenDocument(doc), c.removed);
    EXPECT_EQ(doc["morningHabits"].size(), static_cast<size_t>(std::min(c.morning, 10)));
    EXPECT_EQ(doc["eveningHabits"].size(), static_cast<size_t>(std::min(c.evening, 10)));
    EXPECT_EQ(doc["morningHabits"][0]["durationSeconds"], 10);
    EXPECT_EQ(doc["eveningHabits"][0]["durationSeconds"], 30);
    EXPECT_EQ(doc["breakActivities"].size(), 15u);
    // The fifteenth break is still there and capped, so the cap reaches beyond the tenth entry.
    EXPECT_EQ(doc["breakActivities"][14]["durationSeconds"], 30);
  }
}

TEST(ShortenedRoutine, EverythingElseIsKept) {
  json doc = {{"startTime", "07:30"},
              {"futureMember", {{"nested", true}}},
              {"eveningHabits", habits(1, 90)},
              {"morningHabits", "not a list"}};
  // A member inside a habit that the shortening does not deal with, to show that a capped habit
  // keeps the rest of its content.
  doc["eveningHabits"][0]["videoUrl"] = json::array({"https://example.com/v"});
  // Copied before the call, with just the one duration changed, so any other difference fails the
  // test. That covers the unknown member and the morning habits that are not a list.
  json expected = doc;
  expected["eveningHabits"][0]["durationSeconds"] = 30;
  EXPECT_FALSE(app::shortenDocument(doc));
  EXPECT_EQ(doc, expected);
}

}  // namespace
