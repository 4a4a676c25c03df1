#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace os {
namespace {

using namespace std::string_literals;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvel-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs_.setObserver([this](FileSystem::Change c, const std::string& path, std::string_view data) {
      changes_.emplace_back(c, path, std::string(data));
    });
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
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
  EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, file, "one"},
                                             {FileSystem::Change::Replaced, file, "two"}}));
}

mode_t modeOf(const std::string& file) {
  struct stat st{};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

// With no umask to narrow them, created files are still owner-only; a replaced file keeps its mode.
TEST_F(FilesTest, CreatedFilesAreOwnerOnlyAndReplacedFilesKeepTheirMode) {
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
  EXPECT_EQ(modeOf(path("shared.txt")), 0644u);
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

TEST_F(FilesTest, AtomicWriteThatCannotRenameRemovesItsTemporaryFile) {
  // The temporary file is written in full, then the rename over a non-empty folder fails.
  ASSERT_TRUE(fs_.createDirectory(path("target")));
  ASSERT_TRUE(fs_.writeFile(path("target/old"), "old"));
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
  EXPECT_FALSE(fs_.appendToExistingFile(log, "lost"));
  EXPECT_FALSE(fs_.fileExists(log));
  ASSERT_TRUE(fs_.writeFile(log, "a\n"));
  ASSERT_TRUE(fs_.appendToExistingFile(log, "b\n"));
  EXPECT_EQ(fs_.contents(log), "a\nb\n");
  EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, log, "a\n"},
                                             {FileSystem::Change::Appended, log, "b\n"}}));
}

TEST_F(FilesTest, WriteFileTruncates) {
  const std::string file = path("f");
  ASSERT_TRUE(fs_.writeFile(file, "long content"));
  ASSERT_TRUE(fs_.writeFile(file, "s"));
  EXPECT_EQ(fs_.contents(file), "s");
  EXPECT_EQ(std::get<0>(changes_.back()), FileSystem::Change::Replaced);
}

TEST_F(FilesTest, Utf8ContentsIsStrict) {
  ASSERT_TRUE(fs_.writeFile(path("bad"), "\xff\xfe"));
  ASSERT_TRUE(fs_.writeFile(path("good"), "caf\xc3\xa9"));
  std::string error;
  EXPECT_EQ(fs_.utf8Contents(path("bad"), &error), std::nullopt);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fs_.contents(path("bad")), "\xff\xfe");
  EXPECT_EQ(fs_.utf8Contents(path("good")), "caf\xc3\xa9");
  EXPECT_EQ(fs_.utf8Contents(path("missing")), std::nullopt);
}

TEST(Utf8, ValidationTable) {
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
  EXPECT_EQ(changes_, (std::vector<Recorded>{{FileSystem::Change::Created, path("copy"), "content"},
                                             {FileSystem::Change::Created, path("tree2"), ""},
                                             {FileSystem::Change::Removed, path("tree"), ""}}));
}

TEST_F(FilesTest, CanonicalPathResolvesLinksDotsAndTrailingSlashes) {
  ASSERT_TRUE(fs_.createDirectory(path("real/sub")));
  std::filesystem::create_symlink(path("real"), path("link"));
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
  EXPECT_EQ(appendingPathComponent("/a/", "/b"), "/a/b");
  EXPECT_EQ(appendingPathComponent("/", "b"), "/b");
  EXPECT_EQ(appendingPathComponent("", "b"), "b");
  EXPECT_EQ(appendingPathComponent("a", "b/c"), "a/b/c");
}

}  // namespace
}  // namespace os
