/*
 * Runs the file operations against real files in a scratch folder and checks three things after a
 * call: its result, what is then on disk, and what the observer was told. The fixture wires the
 * observer into a list, so a test can compare the exact sequence of changes, and an empty list
 * shows that a failed call announced nothing. A second fixture puts a small disk inside that
 * folder and fills it, to see what failed writes leave behind. The UTF-8 and path helper tables
 * need neither fixture, since those functions work on strings alone.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/fifo_watch.h"
#include "tests/support/small_disk.h"

namespace os {
namespace {

using namespace std::string_literals;

class FilesTest : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name back over the X's, so the pattern has to be a writable array
  // and not a pointer to a literal. The observer goes in before a test body starts, so changes
  // made by a test's own setup are recorded too.
  void SetUp() override {
    char pattern[] = "/tmp/quorvel-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs_.setObserver([this](FileSystem::Change c, const std::string& path, std::string_view data) {
      // The data arrives as a view, so it is copied into a string: the record is compared long
      // after the observer has returned.
      changes_.emplace_back(c, path, std::string(data));
    });
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
    // fail the test that used it.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Passing false keeps hidden entries in the listing, so a leftover temporary file shows up even
  // if its name starts with a dot. A folder that can't be listed makes value() throw, which fails
  // the test.
  std::vector<std::string> allEntries() const { return fs_.contentsOfDirectory(dir_, false).value(); }

  using Recorded = std::tuple<FileSystem::Change, std::string, std::string>;
  std::string dir_;
  FileSystem fs_;
  std::vector<Recorded> changes_;
};

TEST_F(FilesTest, AtomicWriteCreatesThenReplacesAndLeavesNoTemporaryFile) {
  const std::string file = path("settings.json");
  ASSERT_TRUE(fs_.writeAtomically(file, "one"));
  ASSERT_TRUE(fs_.writeAtomically(file, "two"));
  EXPECT_EQ(fs_.contents(file), "two");
  EXPECT_EQ(allEntries(), std::vector<std::string>{"settings.json"});
  // Both records carry the final path, never that of a temporary file, and the first write is told
  // apart from the second by its kind.
  EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, file, "one"},
                                             {FileSystem::Change::Replaced, file, "two"}}));
}

mode_t modeOf(const std::string& file) {
  // Zeroed first, so a failed stat gives mode 0 besides the failed expectation, and not leftover
  // stack bytes. The mask keeps the permission, set-id and sticky bits and drops the file type.
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

// With no umask to narrow them, created files are still owner-only; a replaced file keeps its mode.
TEST_F(FilesTest, CreatedFilesAreOwnerOnlyAndReplacedFilesKeepTheirMode) {
  // A strict umask would hide a mistake: with 077, a file created as 0666 would come out as 0600
  // anyway. The mask belongs to the whole process, so the old one is kept and put back once the
  // files are made.
  const mode_t saved = ::umask(0);
  EXPECT_TRUE(fs_.writeAtomically(path("qvrlStats.csv"), "a"));
  EXPECT_TRUE(fs_.writeFile(path("Debug_Logs.txt"), "b"));
  ASSERT_TRUE(fs_.writeFile(path("shared.txt"), "c"));
  ::chmod(path("shared.txt").c_str(), 0644);
  EXPECT_TRUE(fs_.writeAtomically(path("shared.txt"), "d"));
  // Copies of a file (the bundle's pages and images) or of a folder are owner-only too.
  ASSERT_TRUE(fs_.createDirectory(path("bundle/sub")));
  ASSERT_TRUE(fs_.writeFile(path("bundle/sub/logo.png"), "e"));
  ::chmod(path("bundle/sub/logo.png").c_str(), 0644);
  EXPECT_TRUE(fs_.copyItem(path("shared.txt"), path("copy.txt")));
  EXPECT_TRUE(fs_.copyItem(path("bundle"), path("bundle-copy")));
  ::umask(saved);
  EXPECT_EQ(modeOf(path("qvrlStats.csv")), 0600u);
  EXPECT_EQ(modeOf(path("Debug_Logs.txt")), 0600u);
  // The file was created owner-only and widened by hand afterwards, so 0644 here means the atomic
  // write took over the mode of the file it replaced.
  EXPECT_EQ(modeOf(path("shared.txt")), 0644u);
  // The source was 0644 at the time of the copy, so a copy doesn't inherit the mode of what it was
  // made from.
  EXPECT_EQ(modeOf(path("copy.txt")), 0600u);
  EXPECT_EQ(modeOf(path("bundle-copy/sub/logo.png")), 0600u);
}

TEST_F(FilesTest, AtomicWriteIntoAMissingFolderFailsAndCreatesNothing) {
  std::string error;
  EXPECT_FALSE(fs_.writeAtomically(path("missing/settings.json"), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(allEntries().empty());
  EXPECT_TRUE(changes_.empty());
}

TEST_F(FilesTest, AtomicWriteOverAFolderFailsAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(fs_.createDirectory(path("target")));
  ASSERT_TRUE(fs_.writeFile(path("target/old"), "old"));
  // Drops the records of the two setup steps, so that the empty list checked at the end speaks for
  // the failed write alone.
  changes_.clear();
  std::string error;
  EXPECT_FALSE(fs_.writeAtomically(path("target"), "new", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(allEntries(), std::vector<std::string>{"target"});
  EXPECT_EQ(fs_.contents(path("target/old")), "old");
  EXPECT_TRUE(changes_.empty());
}

TEST_F(FilesTest, AppendOnlyToAnExistingFile) {
  const std::string log = path("debug.log");
  // Appending to a missing file must fail and must not create it as a side effect; the next line
  // checks the latter.
  EXPECT_FALSE(fs_.appendToExistingFile(log, "lost"));
  EXPECT_FALSE(fs_.fileExists(log));
  ASSERT_TRUE(fs_.writeFile(log, "a\n"));
  ASSERT_TRUE(fs_.appendToExistingFile(log, "b\n"));
  EXPECT_EQ(fs_.contents(log), "a\nb\n");
  // An append reports just the added bytes, not the whole content, and the refused first append
  // has left no record.
  EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, log, "a\n"},
                                             {FileSystem::Change::Appended, log, "b\n"}}));
}

TEST_F(FilesTest, WriteFileTruncates) {
  const std::string file = path("f");
  ASSERT_TRUE(fs_.writeFile(file, "long content"));
  ASSERT_TRUE(fs_.writeFile(file, "s"));
  EXPECT_EQ(fs_.contents(file), "s");
  // The second write goes to a file that exists, so it counts as a replacement even though it
  // isn't the atomic kind.
  EXPECT_EQ(std::get<0>(changes_.back()), FileSystem::Change::Replaced);
}

TEST_F(FilesTest, Utf8ContentsIsStrict) {
  // The byte 0xff can't occur in UTF-8. The strict read refuses this file and gives a reason,
  // while the plain read further down returns the same two bytes untouched.
  ASSERT_TRUE(fs_.writeFile(path("bad"), "\xff\xfe"));
  ASSERT_TRUE(fs_.writeFile(path("good"), "caf\xc3\xa9"));
  std::string error;
  EXPECT_EQ(fs_.utf8Contents(path("bad"), &error), std::nullopt);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fs_.contents(path("bad")), "\xff\xfe");
  EXPECT_EQ(fs_.utf8Contents(path("good")), "caf\xc3\xa9");
  EXPECT_EQ(fs_.utf8Contents(path("missing")), std::nullopt);
}

// Kinds of entry that are not regular files. A FIFO's open waits for its other end and a read for
// a writer: the calls below must do neither, and must leave the entry as it was.
TEST_F(FilesTest, WhatIsNotARegularFileIsNeitherWaitedOnNorTouched) {
  struct Kind {
    support::NoRegularFile entry;
    bool heldForReading;  // a reader keeps the FIFO open, so a writer's open would go through
  };
  std::vector<Kind> kinds;
  // Each kind is tried with nobody at the other end. The extra case below takes the first kind of
  // the list, which therefore has to be the FIFO.
  for (const support::NoRegularFile& entry : support::noRegularFiles()) kinds.push_back({entry, false});
  kinds.push_back({support::noRegularFiles().front(), true});
  using Call = std::function<bool(FileSystem&, const std::string&)>;
  // Each call is reduced to one bool, true if it gave a value or reported success, so a single
  // expectation covers reads and writes alike: they must all come out false.
  const std::pair<const char*, Call> calls[] = {
      {"contents", [](FileSystem& f, const std::string& p) { return f.contents(p).has_value(); }},
      {"readRange", [](FileSystem& f, const std::string& p) { return f.readRange(p, 0, 10).has_value(); }},
      {"regularFileInfo",
       [](FileSystem& f, const std::string& p) { return f.regularFileInfo(p).has_value(); }},
      {"appendToExistingFile",
       [](FileSystem& f, const std::string& p) { return f.appendToExistingFile(p, "x\n"); }},
      {"appendToFile", [](FileSystem& f, const std::string& p) { return f.appendToFile(p, "x\n"); }},
      {"writeFile", [](FileSystem& f, const std::string& p) { return f.writeFile(p, "x\n"); }},
      {"writeAtomically", [](FileSystem& f, const std::string& p) { return f.writeAtomically(p, "x\n"); }},
      {"writeNewFileAtomically",
       [](FileSystem& f, const std::string& p) { return f.writeNewFileAtomically(p, "x\n"); }},
  };
  int n = 0;
  for (const Kind& kind : kinds) {
    for (const auto& [callName, call] : calls) {
      SCOPED_TRACE(std::string(kind.entry.name) + (kind.heldForReading ? " someone reads" : "") + ", " +
                   callName);
      // A fresh name for each pair of kind and call, so an entry that one call has changed can't
      // influence the next.
      const std::string entry = path("entry" + std::to_string(n++));
      ASSERT_TRUE(kind.entry.make(entry));
      // A non-blocking open for reading returns at once even without a writer. It must come before
      // the call, because a writer's open only goes through while a reader holds the FIFO.
      const int reader = kind.heldForReading ? ::open(entry.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      // Starts as true so that a call that never finishes also fails the check for a refusal
      // below.
      bool done = true;
      EXPECT_TRUE(support::returnsWithoutWaiting({entry}, [&] { done = call(fs_, entry); })) << "it waits";
      EXPECT_FALSE(done);
      if (reader >= 0) {
        char byte;
        // With no writer left the read gives 0, and with one still open but nothing written it
        // gives -1. A result of 1 would mean that a byte got through.
        EXPECT_LE(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
        ::close(reader);
      }
      std::error_code ec;
      EXPECT_EQ(std::filesystem::status(entry, ec).type(), kind.entry.type);
      EXPECT_TRUE(std::filesystem::is_directory(entry, ec) || ::access(entry.c_str(), F_OK) == 0);
    }
  }
  EXPECT_TRUE(changes_.empty());
}

TEST_F(FilesTest, RangesAndInfoOfARegularFile) {
  const std::string file = path("f");
  ASSERT_TRUE(fs_.writeFile(file, "0123456789"));
  EXPECT_EQ(fs_.readRange(file, 2, 3), "234");
  // A range that runs past the end is cut short: 10 bytes from offset 8 of a 10-byte file give the
  // last two. One that starts past the end, as below, is an empty string and not a failure.
  EXPECT_EQ(fs_.readRange(file, 8, 10), "89");
  EXPECT_EQ(fs_.readRange(file, 20, 10), "");
  std::optional<FileInfo> before = fs_.regularFileInfo(file);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->size, 10u);
  // Asking twice about an untouched file must give equal values, so a caller can compare two of
  // them to notice a change.
  EXPECT_EQ(fs_.regularFileInfo(file), before);
  ASSERT_TRUE(fs_.appendToExistingFile(file, "x"));
  EXPECT_EQ(fs_.regularFileInfo(file)->size, 11u);
  EXPECT_EQ(fs_.regularFileInfo(path("missing")), std::nullopt);
}

TEST_F(FilesTest, AppendToFileCreatesAMissingOneOwnerOnly) {
  const mode_t saved = ::umask(0);
  const std::string log = path("debug.log");
  EXPECT_TRUE(fs_.appendToFile(log, "a\n"));
  EXPECT_TRUE(fs_.appendToFile(log, "b\n"));
  ::umask(saved);
  EXPECT_EQ(fs_.contents(log), "a\nb\n");
  EXPECT_EQ(modeOf(log), 0600u);
  // The call that had to create the file is reported as a creation, and the second one as an
  // append with its own line only.
  EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, log, "a\n"},
                                             {FileSystem::Change::Appended, log, "b\n"}}));
}

// Links are written through: the file they point to is replaced, the link stays a link.
TEST_F(FilesTest, AnAtomicWriteThroughALinkReplacesItsTarget) {
  ASSERT_TRUE(fs_.createDirectory(path("elsewhere")));
  struct Case {
    const char* name;
    std::string link;
    // A relative text is resolved from the folder that holds the link, not from the working
    // directory, so "elsewhere/b.plist" means the one inside the scratch folder.
    std::string pointsTo;  // as the link holds it
    std::string target;    // the file written
  };
  const Case cases[] = {
      {"absolute", path("a.plist"), path("elsewhere/a.plist"), path("elsewhere/a.plist")},
      {"relative", path("b.plist"), "elsewhere/b.plist", path("elsewhere/b.plist")},
      {"dangling", path("c.plist"), "elsewhere/new.plist", path("elsewhere/new.plist")},
      {"a chain", path("d.plist"), "b.plist", path("elsewhere/b.plist")},
  };
  ASSERT_TRUE(fs_.writeFile(path("elsewhere/a.plist"), "old"));
  ASSERT_TRUE(fs_.writeFile(path("elsewhere/b.plist"), "old"));
  ASSERT_EQ(::chmod(path("elsewhere/b.plist").c_str(), 0640), 0);
  // The order of the cases matters: the chain goes d.plist to b.plist to elsewhere/b.plist, and
  // its middle link is made by the "relative" round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::symlink(c.pointsTo.c_str(), c.link.c_str()), 0);
    EXPECT_TRUE(fs_.writeAtomically(c.link, std::string("new ") + c.name));
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    EXPECT_EQ(fs_.contents(c.target), std::string("new ") + c.name);
  }
  // This target was replaced twice, by the relative link and by the chain, and kept its 0640 both
  // times.
  EXPECT_EQ(modeOf(path("elsewhere/b.plist")), 0640u);
  // The listing includes hidden entries, so it also shows that no temporary file stayed beside the
  // targets.
  EXPECT_EQ(fs_.contentsOfDirectory(path("elsewhere"), false),
            (std::vector<std::string>{"a.plist", "b.plist", "new.plist"}));
}

// A new file appears whole where nothing stands, and never over what does.
TEST_F(FilesTest, ANewFileIsMadeOnlyWhereNothingStands) {
  ASSERT_TRUE(fs_.createDirectory(path("elsewhere")));
  ASSERT_TRUE(fs_.writeFile(path("kept"), "someone's"));
  ASSERT_EQ(::symlink("elsewhere/new", path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("kept", path("to kept").c_str()), 0);
  struct Case {
    const char* name;
    std::string written;  // the path asked for
    std::string lands;    // the file that holds the text afterwards
    bool made;
  };
  const Case cases[] = {
      {"nothing there", path("new"), path("new"), true},
      {"a file there", path("kept"), path("kept"), false},
      {"a dangling link: its target is made", path("dangling"), path("elsewhere/new"), true},
      {"a link to a file", path("to kept"), path("kept"), false},
  };
  const mode_t saved = ::umask(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    changes_.clear();
    std::string error;
    EXPECT_EQ(fs_.writeNewFileAtomically(c.written, "header\n", &error), c.made);
    // Both refused cases land on the same file, whose old text must survive whether it was named
    // directly or through a link.
    EXPECT_EQ(fs_.contents(c.lands), c.made ? "header\n" : "someone's");
    if (c.made) {
      EXPECT_EQ(modeOf(c.lands), 0600u);
      // The record names the path that was asked for. In the dangling case that is the link,
      // although the text lands in elsewhere/new.
      EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, c.written, "header\n"}}));
    } else {
      EXPECT_NE(error.find("File exists"), std::string::npos) << error;
      EXPECT_TRUE(changes_.empty());
    }
  }
  ::umask(saved);
  EXPECT_TRUE(std::filesystem::is_symlink(path("dangling")));
  EXPECT_EQ(allEntries(), (std::vector<std::string>{"dangling", "elsewhere", "kept", "new", "to kept"}));
}

// A full disk, on a real tmpfs: what a failed write leaves is what was there.
class FullDiskTest : public FilesTest {
 protected:
  void SetUp() override {
    // The base comes first because the disk's path is built from the scratch folder it creates.
    FilesTest::SetUp();
    disk_.emplace(path("disk"));
    ASSERT_TRUE(disk_->mounted()) << disk_->error();
  }
  void TearDown() override {
    // The disk lies inside the scratch folder, so it is let go before the base deletes that
    // folder: the reverse of the order in SetUp.
    disk_.reset();
    FilesTest::TearDown();
  }
  std::optional<support::SmallDisk> disk_;
};

TEST_F(FullDiskTest, AnAppendThatFailsLeavesTheFileAsItWas) {
  // tmpfs hands out space in whole pages, so a full disk still takes bytes up to the end of a
  // file's last page. With 4096-byte pages and room 10, the history has 8182 bytes: 10 of the 100
  // new ones fit and 90 don't. The part that fitted has to be taken back for the file to be as it
  // was.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Room left in the file's last page: none, or less than the line, which then fits in part.
  for (size_t room : {size_t{0}, size_t{10}}) {
    for (bool creating : {false, true}) {
      SCOPED_TRACE("room " + std::to_string(room) + (creating ? ", appendToFile" : ", appendToExistingFile"));
      // The previous round left the disk full, so space is needed again before the history can be
      // written.
      disk_->makeRoom();
      const std::string log = path("disk/Debug_Logs.txt");
      std::string history;
      // Stops within 40 bytes of the goal. A line is shorter than that, so the loop doesn't
      // overshoot, and the resize below pads with dots up to the exact size instead of cutting a
      // line.
      for (int line = 0; history.size() + 40 < 2 * page - room; ++line)
        history += "2024-01-01 08:00:00  -  line " + std::to_string(line) + "\n";
      history.resize(2 * page - room, '.');
      ASSERT_TRUE(fs_.writeFile(log, history));
      // Filled only after the history is in place, so that the append is the write that runs out
      // of space.
      ASSERT_TRUE(disk_->fill());
      const std::string line(100, 'y');
      std::string error;
      EXPECT_FALSE(creating ? fs_.appendToFile(log, line, &error)
                            : fs_.appendToExistingFile(log, line, &error));
      EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
      EXPECT_EQ(fs_.contents(log), history);
    }
  }
}

TEST_F(FullDiskTest, AnAtomicWriteThatFailsKeepsTheOldFileAndNoTemporary) {
  const std::string file = path("disk/app.quorvel.Quorvel.plist");
  ASSERT_TRUE(fs_.writeAtomically(file, "the last good settings"));
  // The good version has to be on the disk before it fills up; the larger one that follows then
  // finds no room.
  ASSERT_TRUE(disk_->fill());
  std::string error;
  EXPECT_FALSE(fs_.writeAtomically(file, std::string(10000, 'n'), &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(fs_.contents(file), "the last good settings");
  // Filling the disk accounts for the hidden entry. Anything else beside the settings file would
  // be a temporary left by the failed write.
  EXPECT_EQ(fs_.contentsOfDirectory(path("disk"), false),
            (std::vector<std::string>{".filler", "app.quorvel.Quorvel.plist"}));
}

TEST_F(FullDiskTest, ANewFileThatCannotBeWrittenLeavesNothing) {
  ASSERT_TRUE(disk_->fill());
  std::string error;
  EXPECT_FALSE(fs_.writeNewFileAtomically(path("disk/qvrlStats.csv"), std::string(10000, 'n'), &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(fs_.contentsOfDirectory(path("disk"), false), std::vector<std::string>{".filler"});
}

TEST(Utf8, ValidationTable) {
  // The keys are strings with a length, so a NUL can be part of the input: without the s suffix,
  // "a\0b" would end after the "a". The valid and invalid rows meet at the limits, for instance ed
  // 9f bf passes and ed a0 80 doesn't.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9", true},          // é
      {"\xe2\x82\xac", true},      // €
      {"\xed\x9f\xbf", true},      // U+D7FF, just below the surrogates
      {"\xee\x80\x80", true},      // U+E000, just above
      {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
      {"a\0b"s, true},
      {"\xff\xfe", false},
      {"\x80", false},              // lone continuation
      {"\xc0\x80", false},          // overlong NUL
      {"\xc1\xbf", false},          // overlong
      {"\xe0\x80\x80", false},      // overlong
      {"\xe0\x9f\xbf", false},      // overlong U+07FF
      {"\xf0\x8f\xbf\xbf", false},  // overlong U+FFFF
      {"\xed\xa0\x80", false},      // U+D800
      {"\xed\xbf\xbf", false},      // U+DFFF
      {"\xf4\x90\x80\x80", false},  // U+110000
      {"\xf5\x80\x80\x80", false},
      {"\xe2\x82", false},      // truncated
      {"\xf0\x9f\x98", false},  // truncated
      {"\xc3\x41", false},      // continuation missing
  };
  for (const auto& [bytes, valid] : cases)
    EXPECT_EQ(isValidUtf8(bytes), valid) << testing::PrintToString(bytes);
}

TEST_F(FilesTest, DirectoryListingIsSortedAndSkipsHiddenWhenAsked) {
  for (const char* name : {"b", ".hidden", "a", "C"}) ASSERT_TRUE(fs_.writeFile(path(name), ""));
  ASSERT_TRUE(fs_.createDirectory(path("d/e/f")));
  // The order is by byte value and not alphabetical: "C" is 0x43 and "a" is 0x61, so capitals come
  // first, and the dot, 0x2e, comes before both. Creating d/e/f made its missing parents, and just
  // the top one is listed.
  EXPECT_EQ(fs_.contentsOfDirectory(dir_), (std::vector<std::string>{"C", "a", "b", "d"}));
  EXPECT_EQ(allEntries(), (std::vector<std::string>{".hidden", "C", "a", "b", "d"}));
  EXPECT_TRUE(fs_.isDirectory(path("d/e/f")));
  EXPECT_FALSE(fs_.isDirectory(path("a")));
  EXPECT_EQ(fs_.contentsOfDirectory(path("missing")), std::nullopt);
  EXPECT_EQ(fs_.contentsOfDirectory(path("a")), std::nullopt);
}

TEST_F(FilesTest, RemoveAndCopy) {
  ASSERT_TRUE(fs_.createDirectory(path("tree/sub")));
  ASSERT_TRUE(fs_.writeFile(path("tree/sub/x"), "x"));
  ASSERT_TRUE(fs_.writeFile(path("file"), "content"));
  changes_.clear();

  ASSERT_TRUE(fs_.copyItem(path("file"), path("copy")));
  EXPECT_EQ(fs_.contents(path("copy")), "content");
  EXPECT_FALSE(fs_.copyItem(path("file"), path("copy")));  // never over an existing item
  EXPECT_FALSE(fs_.copyItem(path("missing"), path("other")));
  ASSERT_TRUE(fs_.copyItem(path("tree"), path("tree2")));
  EXPECT_EQ(fs_.contents(path("tree2/sub/x")), "x");

  ASSERT_TRUE(fs_.removeItem(path("tree")));
  EXPECT_FALSE(fs_.fileExists(path("tree")));
  std::string error;
  EXPECT_FALSE(fs_.removeItem(path("tree"), &error));
  EXPECT_FALSE(error.empty());
  // A whole tree counts as one change on its top folder, with empty data, and the file inside it
  // gets no record of its own. The refused copies and the second removal add nothing.
  EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, path("copy"), "content"},
                                             {FileSystem::Change::Created, path("tree2"), ""},
                                             {FileSystem::Change::Removed, path("tree"), ""}}));
}

TEST_F(FilesTest, CanonicalPathResolvesLinksDotsAndTrailingSlashes) {
  ASSERT_TRUE(fs_.createDirectory(path("real/sub")));
  std::filesystem::create_symlink(path("real"), path("link"));
  // The expected value comes from the function itself, because the scratch folder may be reached
  // through a link on some systems. What the loop checks is that each spelling leads to this same
  // result.
  const std::string real = fs_.canonicalPath(path("real")).value();
  for (const std::string& same : {path("link"), path("link/"), path("real/sub/.."), path("./real/.")}) {
    EXPECT_EQ(fs_.canonicalPath(same), real) << same;
  }
  EXPECT_EQ(fs_.canonicalPath(path("missing")), std::nullopt);
  EXPECT_EQ(fs_.canonicalPath(""), std::nullopt);
}

TEST(PathHelpers, Table) {
  struct Case {
    const char* path;
    const char* last;
    const char* parent;
    const char* ext;
    const char* noExt;
  };
  // A trailing slash is ignored, and only the last dot counts, so x.tar.gz has the extension gz. A
  // dot that starts or ends the name, or sits in a folder's name, makes no extension. The parent
  // of a bare name is empty, while that of "/" is "/" itself.
  const Case cases[] = {
      {"/a/b.app/", "b.app", "/a", "app", "/a/b"},
      {"x.tar.gz", "x.tar.gz", "", "gz", "x.tar"},
      {"/tmp/.hidden", ".hidden", "/tmp", "", "/tmp/.hidden"},
      {"/tmp/.hidden.txt", ".hidden.txt", "/tmp", "txt", "/tmp/.hidden"},
      {"/dir.d/file", "file", "/dir.d", "", "/dir.d/file"},
      {"/a", "a", "/", "", "/a"},
      {"/", "/", "/", "", "/"},
      {"", "", "", "", ""},
      {"name.", "name.", "", "", "name."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(deletingLastPathComponent(c.path), c.parent) << c.path;
    EXPECT_EQ(pathExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(deletingPathExtension(c.path), c.noExt) << c.path;
  }
  EXPECT_EQ(appendingPathComponent("/a", "b"), "/a/b");
  // Slashes on both sides of the joint collapse into one. An empty base adds none, so a relative
  // name stays relative.
  EXPECT_EQ(appendingPathComponent("/a/", "/b"), "/a/b");
  EXPECT_EQ(appendingPathComponent("/", "b"), "/b");
  EXPECT_EQ(appendingPathComponent("", "b"), "b");
  EXPECT_EQ(appendingPathComponent("a", "b/c"), "a/b/c");
}

}  // namespace
}  // namespace os
