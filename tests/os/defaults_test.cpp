/*
 * Tests UserDefaults, a typed key-value map held in memory, together with the store that keeps it
 * in a property list file. A change goes to the map, then to the store at once or, after
 * writeBehind(), in a later write that flush(), setAndStore() or the end of the object brings
 * forward. launch() stands for a program restart: it ends the old instance and reads the file
 * anew. The store outlives the defaults that use it. Other tests damage, block, fill up or link
 * the file and check that the user's data survives.
 */
#include "platform/os/defaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/plist.h"
#include "tests/support/small_disk.h"

namespace os {
namespace {

using namespace std::string_literals;

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quorvel-defaults-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The prefs folder does not exist yet; the first save has to create it.
    file_ = dir_ + "/prefs/com.example.quorvel.plist";
    launch();
  }
  void TearDown() override {
    // The defaults go first: they refer to the store and may still write held-back changes through
    // it as they end.
    defaults_.reset();
    store_.reset();
    // With an error code, remove_all() reports failure without throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A new program instance over the same file.
  void launch() {
    // Ending the old instance first lets its last write reach the file before the new one reads
    // it, and does so while its store still exists.
    defaults_.reset();
    store_ = std::make_unique<PlistFileDefaultsStore>(file_);
    defaults_ = std::make_unique<UserDefaults>(*store_);
  }

  // The file as another program (or a crash) left it.
  void putFile(const std::string& bytes) {
    // A live instance could write its own values over these bytes when it ends, so it ends first.
    // Call launch() afterwards to read the file.
    defaults_.reset();
    ASSERT_TRUE(files_.createDirectory(dir_ + "/prefs"));
    ASSERT_TRUE(files_.writeFile(file_, bytes));
  }

  std::string dir_, file_;
  FileSystem files_;
  // Declared before defaults_, so it is destroyed after it.
  std::unique_ptr<PlistFileDefaultsStore> store_;
  std::unique_ptr<UserDefaults> defaults_;
};

TEST_F(DefaultsTest, EveryKindSurvivesARelaunchAsItself) {
  // The int 1, the real 1.0, the string "1" and true are near enough to be confused; each must
  // come back as its own kind.
  const std::pair<const char*, Value> stored[] = {
      {"bool", Value::boolean(true)},
      {"falseBool", Value::boolean(false)},
      {"int", Value::integer(1)},
      {"real", Value::real(1.0)},
      {"string", Value::string("1")},
      {"date", Value::date(Date{1700000000.123456})},
      {"data", Value::data("a\0b"s)},
      {"array", Value::array({Value::integer(1), Value::string("x")})},
      {"dict", Value::dict({{"inner", Value::dict({{"n", Value::real(2.5)}})}})},
  };
  for (const auto& [key, value] : stored) defaults_->set(key, value);
  launch();
  for (const auto& [key, value] : stored) {
    ASSERT_TRUE(defaults_->has(key)) << key;
    EXPECT_EQ(defaults_->object(key), value) << key;
  }
  EXPECT_EQ(defaults_->boolean("bool"), true);
  EXPECT_EQ(defaults_->boolean("falseBool"), false);
  EXPECT_EQ(defaults_->integer("int"), 1);
  EXPECT_EQ(defaults_->real("real"), 1.0);
  EXPECT_EQ(defaults_->string("string"), "1");
  // Exact, with the microseconds: the date must not pass through whole seconds on its way to disk.
  EXPECT_EQ(defaults_->date("date"), Date{1700000000.123456});
  // The s suffix keeps all three bytes; a plain literal would end at the NUL.
  EXPECT_EQ(defaults_->data("data"), "a\0b"s);
  EXPECT_EQ(defaults_->array("array")->size(), 2u);
  EXPECT_EQ(defaults_->dictionary("dict")->count("inner"), 1u);
  // The file on disk is the binary property list form, which starts with these eight bytes.
  EXPECT_EQ(files_.contents(file_)->substr(0, 8), "bplist00");
}

TEST_F(DefaultsTest, TypedReadsAreStrict) {
  defaults_->set("int", Value::integer(1));
  defaults_->set("bool", Value::boolean(true));
  defaults_->set("string", Value::string("1"));
  // Nothing is converted between kinds. A value of the wrong kind reads as nullopt, just like a
  // missing key; has() tells the two apart.
  EXPECT_EQ(defaults_->boolean("int"), std::nullopt);
  EXPECT_EQ(defaults_->real("int"), std::nullopt);
  EXPECT_EQ(defaults_->string("int"), std::nullopt);
  EXPECT_EQ(defaults_->integer("bool"), std::nullopt);
  EXPECT_EQ(defaults_->integer("string"), std::nullopt);
  EXPECT_EQ(defaults_->data("string"), std::nullopt);
  EXPECT_EQ(defaults_->boolean("missing"), std::nullopt);
  EXPECT_FALSE(defaults_->has("missing"));
}

TEST_F(DefaultsTest, ChangesAreWrittenThroughAndObserved) {
  std::vector<std::pair<std::string, std::optional<Value>>> seen;
  // Called during set() and remove(), in order; an empty optional means that the key was removed.
  defaults_->setObserver(
      [&](const std::string& key, const std::optional<Value>& v) { seen.emplace_back(key, v); });
  defaults_->set("a", Value::integer(1));
  defaults_->set("b", Value::string("x"));
  defaults_->remove("a");
  defaults_->set("b", Value());  // null removes
  EXPECT_EQ(
      seen,
      (std::vector<std::pair<std::string, std::optional<Value>>>{
          {"a", Value::integer(1)}, {"b", Value::string("x")}, {"a", std::nullopt}, {"b", std::nullopt}}));
  defaults_->set("c", Value::real(0.5));

  // Another instance over the same file sees every change without a synchronize.
  PlistFileDefaultsStore other(file_);
  // By default a change is on disk when set() returns, so a fresh store sees the final map,
  // without the removed keys.
  EXPECT_EQ(other.load(), (std::map<std::string, Value>{{"c", Value::real(0.5)}}));
}

// Counts the writes it is asked for.
class CountingStore : public DefaultsStore {
 public:
  std::map<std::string, Value> load() override { return {}; }
  // Receives the whole map and not just the changes, so the last element of saved is the full
  // state on disk.
  bool save(const std::map<std::string, Value>& values) override {
    saved.push_back(values);
    return true;
  }
  std::vector<std::map<std::string, Value>> saved;
};

TEST(DefaultsWriteBehind, ABurstOfChangesIsOneWriteAndWhatMustBeOnDiskIsWrittenAtOnce) {
  CountingStore store;
  std::vector<std::function<void()>> queued;
  auto defaults = std::make_unique<UserDefaults>(store);
  // The test plays the scheduler: writes are only queued, and run when the test calls them.
  defaults->writeBehind([&](std::function<void()> write) { queued.push_back(std::move(write)); });

  defaults->set("a", Value::integer(1));
  defaults->set("b", Value::string("x"));
  defaults->remove("a");
  EXPECT_TRUE(store.saved.empty());
  EXPECT_EQ(defaults->string("b"), "x");  // read back before the write
  // Three changes but one request: while a write is pending, further changes ask for no other.
  ASSERT_EQ(queued.size(), 1u);
  queued.front()();
  ASSERT_EQ(store.saved.size(), 1u);
  // The write saves the values as they are when it runs, not when it was queued, so "a" is missing
  // although its set() caused the request.
  EXPECT_EQ(store.saved.back(), (std::map<std::string, Value>{{"b", Value::string("x")}}));

  // Nothing left to write: a second run of the same write, and a flush, write nothing.
  queued.front()();
  EXPECT_TRUE(defaults->flush());
  EXPECT_EQ(store.saved.size(), 1u);

  // A value the user is told is kept is on disk when the call returns, with what was held back.
  defaults->set("c", Value::boolean(true));
  EXPECT_TRUE(defaults->setAndStore("d", Value::integer(4)));
  ASSERT_EQ(store.saved.size(), 2u);
  // b from before, the held-back c and the new d: setAndStore() writes the whole map.
  EXPECT_EQ(store.saved.back().size(), 3u);
  // The second request came from setting "c"; setAndStore() queued none. Run late, it finds
  // nothing left to write.
  ASSERT_EQ(queued.size(), 2u);
  queued.back()();
  EXPECT_EQ(store.saved.size(), 2u);

  // The end writes what is still held back; a write queued before it then does nothing.
  defaults->set("e", Value::real(0.5));
  ASSERT_EQ(queued.size(), 3u);
  defaults.reset();
  ASSERT_EQ(store.saved.size(), 3u);
  EXPECT_EQ(store.saved.back().count("e"), 1u);
  // The queued function outlives the object it was made for, so it must notice that and not touch
  // it.
  queued.back()();
  EXPECT_EQ(store.saved.size(), 3u);
}

TEST_F(DefaultsTest, HeldBackChangesReachTheFileByFlushAndByTheEnd) {
  std::vector<std::function<void()>> queued;
  defaults_->writeBehind([&](std::function<void()> write) { queued.push_back(std::move(write)); });
  defaults_->set("a", Value::integer(1));
  // Proves that the change really is held back; otherwise the flush below would show nothing.
  EXPECT_FALSE(files_.fileExists(file_));
  EXPECT_TRUE(defaults_->flush());
  EXPECT_EQ(PlistFileDefaultsStore(file_).load(), (std::map<std::string, Value>{{"a", Value::integer(1)}}));

  defaults_->set("b", Value::string("kept"));
  launch();  // the old instance ends
  EXPECT_EQ(defaults_->string("b"), "kept");
  for (auto& write : queued) write();  // late, after the end: nothing happens
  EXPECT_EQ(defaults_->integer("a"), 1);
}

TEST_F(DefaultsTest, RemovePersistentDomainClearsEveryKey) {
  defaults_->set("a", Value::boolean(false));
  defaults_->set("b", Value::integer(2));
  std::vector<std::string> removed;
  defaults_->setObserver([&](const std::string& key, const std::optional<Value>& v) {
    EXPECT_FALSE(v);
    removed.push_back(key);
  });
  defaults_->removePersistentDomain("com.example.quorvel");
  // The observer hears of each key by itself, not of one clearing as a whole.
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(defaults_->has("a"));
  launch();
  EXPECT_FALSE(defaults_->has("a"));
  EXPECT_FALSE(defaults_->has("b"));
}

TEST_F(DefaultsTest, SynchronizeAndReload) {
  // Writes a file even when there are no values.
  EXPECT_TRUE(defaults_->synchronize());
  EXPECT_TRUE(files_.fileExists(file_));
  PlistFileDefaultsStore otherStore(file_);
  UserDefaults other(otherStore);
  other.set("fromOther", Value::integer(3));
  // Each instance works on its own copy in memory, so another's write shows only after reload().
  EXPECT_FALSE(defaults_->has("fromOther"));
  defaults_->reload();
  EXPECT_EQ(defaults_->integer("fromOther"), 3);
}

TEST_F(DefaultsTest, ACorruptFileIsKeptAsideAndTheDefaultsStartEmpty) {
  putFile("not a property list");
  launch();
  EXPECT_FALSE(defaults_->has("anything"));
  // The damaged file is moved and not copied, which leaves the path free for the next save.
  EXPECT_FALSE(files_.fileExists(file_));
  EXPECT_EQ(files_.contents(file_ + ".corrupt"), "not a property list");

  defaults_->set("fresh", Value::integer(1));
  launch();
  EXPECT_EQ(defaults_->integer("fresh"), 1);

  // A second damaged file does not replace the first one kept aside.
  putFile("bplist00 broken");
  launch();
  EXPECT_FALSE(defaults_->has("fresh"));
  EXPECT_EQ(files_.contents(file_ + ".corrupt"), "not a property list");
  EXPECT_EQ(files_.contents(file_ + ".corrupt-1"), "bplist00 broken");
}

TEST_F(DefaultsTest, APropertyListThatIsNotADictionaryOrNestsTooDeepCountsAsCorrupt) {
  std::string deep = "<plist version=\"1.0\"><dict><key>k</key>";
  // A reader that recurses without a depth limit would run out of stack on this many levels.
  for (int k = 0; k < 200000; ++k) deep += "<array>";
  const std::string cases[] = {plistToBinary(Value::array({Value::integer(1)})), deep};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    // Frees the name, so that the second case is put aside as .corrupt too and not as .corrupt-1.
    std::filesystem::remove(file_ + ".corrupt");
    putFile(bytes);
    launch();
    EXPECT_FALSE(files_.fileExists(file_));
    EXPECT_EQ(files_.contents(file_ + ".corrupt"), bytes);
    EXPECT_EQ(store_->movedAsideTo(), file_ + ".corrupt");
    // The file could be read and only its content was bad, so this stays empty; it is set when
    // reading itself fails, as in the next test.
    EXPECT_EQ(store_->readError(), "");
  }
}

// Reads that fail for root too: a folder cannot be read at all, a FIFO (with no writer) would block.
TEST_F(DefaultsTest, AFileThatCannotBeReadIsNeverWritten) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;
    std::filesystem::file_type type;
  } cases[] = {
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
       std::filesystem::file_type::directory},
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
       std::filesystem::file_type::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults_.reset();
    std::filesystem::remove_all(dir_ + "/prefs");
    ASSERT_TRUE(files_.createDirectory(dir_ + "/prefs"));
    ASSERT_TRUE(c.make(file_));
    launch();
    EXPECT_NE(store_->readError(), "");
    // It runs on in memory; nothing reaches the folder.
    defaults_->set("kept", Value::integer(1));
    EXPECT_EQ(defaults_->integer("kept"), 1);
    // Reports failure instead of replacing what is there: the unread file may hold settings that
    // the memory does not.
    EXPECT_FALSE(defaults_->synchronize());
    // Looks at the entry without opening it, since opening a FIFO for reading would block.
    EXPECT_EQ(std::filesystem::symlink_status(file_).type(), c.type);
    // The file is the only entry, so neither a temporary file nor a .corrupt one was left behind.
    EXPECT_EQ(files_.contentsOfDirectory(dir_ + "/prefs", false),
              std::vector<std::string>{lastPathComponent(file_)});
  }
}

// A full settings folder, on a real tmpfs: a store that fails keeps nothing in memory the disk
// does not hold, says why, and the next start reads the last good file.
TEST_F(DefaultsTest, AStoreThatFailsPutsTheValueBackAndTheLastGoodFileStays) {
  defaults_->set("kUserdefaultsSelectedJson", Value::string("the last good document"));
  defaults_->set("other", Value::integer(1));
  defaults_.reset();
  support::SmallDisk disk(dir_ + "/prefs");
  ASSERT_TRUE(disk.mounted()) << disk.error();
  launch();
  std::vector<std::string> told;
  defaults_->setObserver([&](const std::string& key, const std::optional<Value>&) { told.push_back(key); });
  ASSERT_TRUE(disk.fill());
  std::string error;
  EXPECT_FALSE(
      defaults_->setAndStore("kUserdefaultsSelectedJson", Value::string(std::string(20000, 'n')), &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // Memory falls back to the old value, so what the program shows matches the disk.
  EXPECT_EQ(defaults_->string("kUserdefaultsSelectedJson"), "the last good document");
  EXPECT_FALSE(defaults_->setAndStore("new key", Value::string(std::string(20000, 'k'))));
  // A key that did not exist before is removed again, not left with an empty value.
  EXPECT_FALSE(defaults_->has("new key"));
  // The observer hears only of changes that last, so a failed store tells it nothing.
  EXPECT_TRUE(told.empty());
  launch();
  EXPECT_EQ(defaults_->string("kUserdefaultsSelectedJson"), "the last good document");
  EXPECT_EQ(defaults_->integer("other"), 1);

  disk.makeRoom();
  EXPECT_TRUE(defaults_->setAndStore("kUserdefaultsSelectedJson", Value::string("new"), &error));
  launch();
  EXPECT_EQ(defaults_->string("kUserdefaultsSelectedJson"), "new");
}

// Settings kept elsewhere (a dotfiles folder) behind a link stay there: the link is written through.
TEST_F(DefaultsTest, ALinkedSettingsFileIsWrittenThroughItsLink) {
  const std::string kept = dir_ + "/dotfiles/quorvel.plist";
  ASSERT_TRUE(files_.createDirectory(dir_ + "/dotfiles"));
  defaults_->set("before", Value::integer(1));
  defaults_.reset();
  ASSERT_EQ(std::rename(file_.c_str(), kept.c_str()), 0);
  // A relative target is resolved from the link's own folder, prefs, and not from the working
  // directory.
  ASSERT_EQ(::symlink("../dotfiles/quorvel.plist", file_.c_str()), 0);
  launch();
  EXPECT_EQ(defaults_->integer("before"), 1);
  EXPECT_TRUE(defaults_->setAndStore("after", Value::integer(2)));
  defaults_->set("later", Value::integer(3));
  // Renaming a new file over this path would replace the link with a plain file and leave the
  // linked one out of date. Both ways of writing, setAndStore() and set(), are covered.
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  launch();
  EXPECT_EQ(defaults_->integer("after"), 2);
  EXPECT_EQ(defaults_->integer("later"), 3);
  // Neither folder may keep a temporary file from the writes.
  EXPECT_EQ(files_.contentsOfDirectory(dir_ + "/prefs", false),
            std::vector<std::string>{lastPathComponent(file_)});
  EXPECT_EQ(files_.contentsOfDirectory(dir_ + "/dotfiles", false), std::vector<std::string>{"quorvel.plist"});
}

}  // namespace
}  // namespace os
