// The statistics file's RFC 4180 reader on hostile bytes: records fed in any pieces, lines that
// each leave a quote open, records over the length limit, and the record starts found from the
// end that a reading of only the file's end relies on.
#include "app/shared/csv_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<std::string>>;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kRow = "break,2024-01-01 08:00:00,Tea,60,,,,,,,\n";
const std::string kQuotedRow = "focus block,2024-01-01 09:00:00,Deep work,60,,,,\"Draft, then review\",,,\n";
const std::string kTwoLineRow = "Quit,2024-01-01 10:00:00,,,,,,,,Something else,\"line one\nline two\"\n";
const std::string kCutRow = "focus block,2024-01-01 11:00:00,Deep work,60,,,,\"Draft, then\n";

// Texts another program or a cut could leave, with ordinary rows among them.
std::vector<std::string> hostileTexts() {
  return {
      kRow + kQuotedRow + kTwoLineRow + kRow,
      kRow + kCutRow + kRow + kQuotedRow + kRow,
      kCutRow + kTwoLineRow + kCutRow,
      // Lines that each leave a quote open (closing the last one's first).
      repeat("a\",\"\n", 50) + kRow,
      repeat("a\",\"\n" + kRow, 40),
      repeat("x\",\"y\n\"\"\"\n", 30) + kQuotedRow,
      "\"open\r\nx\r\n\"\r\n" + kRow,
      "a,\"b\"c\n\"\"\n\"\"\"\nq\"\n",
  };
}

TEST(CsvReader, RecordsAreTheSameInWhateverPiecesTheBytesCome) {
  for (const std::string& text : hostileTexts()) {
    for (size_t fields : {size_t{0}, size_t{11}}) {
      const Records whole = app::parseCsv(text, fields);
      for (size_t piece : {size_t{1}, size_t{3}, size_t{64}}) {
        SCOPED_TRACE(text.substr(0, 40) + " in pieces of " + std::to_string(piece));
        Records got;
        app::CsvReader reader([&](app::CsvReader::Record&& r) { got.push_back(std::move(r)); }, fields);
        for (size_t at = 0; at < text.size(); at += piece)
          reader.feed(std::string_view(text).substr(at, piece));
        reader.finish();
        EXPECT_EQ(got, whole);
      }
    }
  }
}

TEST(CsvReader, LinesThatEachLeaveAQuoteOpenCostOnlyThemselves) {
  struct Case {
    const char* name;
    std::string text;
    Records records;
  };
  const Case cases[] = {
      {"alone", repeat("a\",\"\n", 80000), {}},
      {"among rows", repeat("a\",\"\nx,y\n", 1000) + "z\n",
       [] {
         Records r(1000, {"x", "y"});
         r.push_back({"z"});
         return r;
       }()},
      {"closing and opening again on every line", repeat("x\",\"y\n", 1000) + "x,\"q\"\n", {{"x", "q"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::parseCsv(c.text), c.records);
  }
}

TEST(CsvReader, ARecordOverTheLimitIsDroppedAndWhatItHeldStaysRows) {
  const std::string longest(app::kMaxCsvRecordBytes - 1, 'x');
  EXPECT_EQ(app::parseCsv("a\n" + longest + "\nb\n"), (Records{{"a"}, {longest}, {"b"}}));
  EXPECT_EQ(app::parseCsv("a\n" + longest + "xx\nb\n"), (Records{{"a"}, {"b"}}));
  EXPECT_EQ(app::parseCsv("a\n" + longest + "xx"), (Records{{"a"}}));
  // A quote left open for longer than a record may be: the lines it held are rows of their own,
  // and the quote that would have closed it no longer takes them.
  const int lines = static_cast<int>(app::kMaxCsvRecordBytes / kRow.size()) + 10;
  const Records got = app::parseCsv("x,\"open\n" + repeat(kRow, lines) + "tail\",y\n", 11);
  ASSERT_EQ(got.size(), static_cast<size_t>(lines) + 1);
  EXPECT_EQ(got.front()[2], "Tea");
  EXPECT_EQ(got.back(), (std::vector<std::string>{"tail\"", "y"}));
}

// A reading from the start found at or before any place gives the whole reading's last records.
TEST(CsvRecordStart, ReadingFromItGivesTheEndOfTheWholeReading) {
  std::vector<std::string> texts = hostileTexts();
  // Quotes farther back than a record may reach, and far from any quote at all.
  texts.push_back(kCutRow + repeat(kRow, static_cast<int>(app::kMaxCsvRecordBytes / kRow.size()) + 5) +
                  kTwoLineRow + kRow);
  texts.push_back(repeat(kRow, 30000) + kQuotedRow);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const app::CsvBytes bytes = app::csvBytesOf(text);
    for (size_t fields : {size_t{0}, size_t{11}}) {
      const Records whole = app::parseCsv(text, fields);
      std::vector<uint64_t> lineStarts;
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        lineStarts.push_back(at + 1);
      std::vector<uint64_t> places = {0, text.size(), text.size() / 2, text.size() / 3 + 1};
      const size_t stride = lineStarts.size() / 60 + 1;
      for (size_t i = 0; i < lineStarts.size(); ++i)
        if (i % stride == 0 || i + 20 >= lineStarts.size()) places.push_back(lineStarts[i]);
      for (uint64_t place : places) {
        const std::optional<uint64_t> start = app::csvRecordStartAtOrBefore(bytes, place);
        ASSERT_TRUE(start.has_value());
        ASSERT_LE(*start, place);
        ASSERT_TRUE(*start == 0 || text[*start - 1] == '\n');
        const Records tail = app::parseCsv(std::string_view(text).substr(*start), fields);
        ASSERT_LE(tail.size(), whole.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size())))
            << "from " << *start << " for " << place;
      }
    }
  }
}

// Texts whose quotes chain back without end, and a line longer than any record: however long
// they are, the walk reads at most the look-behind, in a few reads.
TEST(CsvRecordStart, ReadsNoFartherThanTheLookBehindInAFewReadsWhateverTheBytes) {
  const uint64_t size = 3 * app::kCsvLookBehind;
  auto filled = [size](const std::string& line) {
    return repeat(line, static_cast<int>(size / line.size()) + 1);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"lines that each leave a quote open", filled("a\",\"\n")},
      {"lines that pair into rows either way", filled(",,,,,,,,,,\"\n")},
      {"lines of quotes", filled("\"\"\"\n")},
      {"rows under a line that closes and opens", filled(",,,,,,,,,,\"\n" + kRow)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint64_t place : {uint64_t{c.text.size()}, uint64_t{c.text.size() / 2}}) {
      uint64_t reads = 0;
      uint64_t lowest = place;
      const app::CsvBytes counting = [&](uint64_t offset, size_t length) {
        ++reads;
        lowest = std::min(lowest, offset);
        return app::csvBytesOf(c.text)(offset, length);
      };
      const std::optional<uint64_t> start = app::csvRecordStartAtOrBefore(counting, place);
      ASSERT_TRUE(start.has_value());
      EXPECT_LE(*start, place);
      EXPECT_TRUE(*start == 0 || c.text[*start - 1] == '\n');
      EXPECT_GE(lowest + app::kCsvLookBehind + 1, place);
      EXPECT_LE(reads, 16u);
    }
  }
}

// Such a line is dropped by a reading from the start: one from the line after it agrees.
TEST(CsvRecordStart, InsideALineLongerThanTheLookBehindItIsTheNextLine) {
  const std::string longLine = "x,\"" + std::string(app::kCsvLookBehind + 1000, 'x');
  for (const std::string& text : {"a\n" + longLine + "\n" + kRow + kQuotedRow, "a\n" + longLine}) {
    const size_t next = text.find('\n', 2) == std::string::npos ? text.size() : text.find('\n', 2) + 1;
    for (uint64_t place : {uint64_t{next - 1}, uint64_t{next - 100}}) {
      const std::optional<uint64_t> start = app::csvRecordStartAtOrBefore(app::csvBytesOf(text), place);
      ASSERT_TRUE(start.has_value());
      EXPECT_EQ(*start, next);
      const Records whole = app::parseCsv(text, 11);
      const Records tail = app::parseCsv(std::string_view(text).substr(*start), 11);
      ASSERT_LE(tail.size(), whole.size());
      EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size())));
    }
  }
}

TEST(CsvRecordStart, OrdinaryTextIsReadBackOnlyToItsNearestQuote) {
  const std::string text = repeat(repeat(kRow, 9) + kQuotedRow, 5000);
  uint64_t read = 0;
  const app::CsvBytes counting = [&](uint64_t offset, size_t length) {
    std::optional<std::string> got = app::csvBytesOf(text)(offset, length);
    read += got ? got->size() : 0;
    return got;
  };
  const std::optional<uint64_t> start = app::csvRecordStartAtOrBefore(counting, text.size());
  EXPECT_EQ(start, text.size());
  EXPECT_LT(read, 16u * 1024);
  EXPECT_EQ(app::csvRecordStartAtOrBefore(app::csvBytesOf(text), text.size() - 1),
            text.size() - kQuotedRow.size());
}

}  // namespace
