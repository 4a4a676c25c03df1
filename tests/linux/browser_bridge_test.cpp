// The browser bridge without a browser: the framing both legs share, who may start the host, the
// block page's two addresses, the host between a browser end of the test's and the program's
// socket, and the manifests the program installs.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/focus/browser_tab_checks.h"
#include "platform/linux/bridge/block_page_address.h"
#include "platform/linux/bridge/bridge_browsers.h"
#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/bridge/host_manifests.h"
#include "platform/linux/bridge/host_messages.h"
#include "platform/linux/bridge/native_host.h"
#include "platform/linux/bridge/native_messages.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "tests/linux/bridge_test_support.h"
#include "tests/linux/executor_host.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

using nlohmann::json;
using testing::BrowserEnd;
using testing::TempEnv;

// Copies the four bytes of the length as they lie in memory, which is the order native messaging
// uses: on a little-endian machine 8 becomes 08 00 00 00. Being separate from bridge::frame, it
// gives the tests something to check frame against, and lets them announce lengths for bodies that
// are too long or no JSON at all.
std::string lengthPrefix(uint32_t length) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &length, 4);
  return out;
}

TEST(BridgeFraming, LengthPrefixInNativeOrderThenCompactJson) {
  const std::string f = bridge::frame(json{{"type", "tab"}, {"url", "http://a.test/?q=1&r=2"}});
  // nlohmann::json keeps an object's keys sorted, so the text follows the alphabet ("type" before
  // "url") and not the order in which the object was built. Slashes and & stay unescaped.
  const std::string body = R"({"type":"tab","url":"http://a.test/?q=1&r=2"})";
  EXPECT_EQ(f, lengthPrefix(static_cast<uint32_t>(body.size())) + body);
}

TEST(BridgeFraming, MessagesComeWholeHoweverTheBytesAreCut) {
  const std::string stream =
      bridge::frame(json{{"type", "a"}}) + bridge::frame(json{{"type", "b"}, {"n", 2}});
  // The stream is 38 bytes: 4 + 12 for the first message, 4 + 18 for the second. Pieces of 1 and 3
  // cut through the length prefix, 5 brings the prefix with one byte of the body, and the full
  // size brings both messages in one feed, which is why next() is called until it is empty.
  for (size_t cut : {size_t{1}, size_t{3}, size_t{5}, stream.size()}) {
    bridge::FrameReader reader;
    std::vector<std::string> got;
    for (size_t at = 0; at < stream.size(); at += cut) {
      // substr shortens the last piece by itself: in threes, the thirteenth piece holds the 2
      // bytes left after 36.
      reader.feed(std::string_view(stream).substr(at, cut));
      while (auto m = reader.next()) got.push_back(m->text);
    }
    EXPECT_EQ(got, (std::vector<std::string>{R"({"type":"a"})", R"({"n":2,"type":"b"})"}))
        << "pieces of " << cut;
  }
}

TEST(BridgeFraming, OneMegabyteIsTheLongestMessageAndALongerOneIsSkipped) {
  // The bodies are runs of one letter and no JSON: the reader cuts the stream by length and leaves
  // parsing to parseMessage.
  const std::string atLimit =
      lengthPrefix(bridge::kMaxMessageBytes) + std::string(bridge::kMaxMessageBytes, 'x');
  const std::string over =
      lengthPrefix(bridge::kMaxMessageBytes + 1) + std::string(bridge::kMaxMessageBytes + 1, 'y');
  const std::string after = bridge::frame(json{{"type", "after"}});
  // The second size is larger than the whole stream of about 2 MB, so everything arrives in one
  // feed; with 4096 the long bodies are spread over hundreds of feeds.
  for (size_t cut : {size_t{4096}, size_t{10000000}}) {
    bridge::FrameReader reader;
    const std::string stream = atLimit + over + after;
    // Nothing is taken out until all bytes are in, so the reader has to hold three results and
    // give them back in the order they came.
    for (size_t at = 0; at < stream.size(); at += cut) reader.feed(std::string_view(stream).substr(at, cut));
    auto first = reader.next();
    auto second = reader.next();
    auto third = reader.next();
    ASSERT_TRUE(first && second && third);
    EXPECT_FALSE(first->tooLong);
    EXPECT_EQ(first->text.size(), bridge::kMaxMessageBytes);
    // A message over the limit still takes its place in the sequence, marked and without its text,
    // so that the host can answer it with an error. The third message reads correctly only if
    // exactly the announced number of bytes was skipped.
    EXPECT_TRUE(second->tooLong);
    EXPECT_TRUE(second->text.empty());
    EXPECT_EQ(third->text, R"({"type":"after"})");
    EXPECT_FALSE(reader.next());
  }
}

TEST(BridgeFraming, OnlyObjectsWithATypeAreMessages) {
  // The 300 nested brackets are a well-formed array, which would otherwise count as "not a JSON
  // object"; the expected error shows that depth is judged before the kind of value. A null url is
  // no obstacle here, since parseMessage asks for a string type and leaves the other fields to
  // later code.
  struct Case {
    std::string text;
    const char* error;  // nullptr: a message
  } cases[] = {
      {R"({"type":"tab","url":null})", nullptr},
      {R"({"type":"tab")", "malformed JSON"},
      {"", "malformed JSON"},
      {"\xff\xfe", "malformed JSON"},
      {R"(["type"])", "not a JSON object"},
      {R"({"url":"x"})", "no message type"},
      {R"({"type":7})", "no message type"},
      {std::string(300, '[') + std::string(300, ']'), "nested deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<json> j = bridge::parseMessage(c.text, &error);
    EXPECT_EQ(j.has_value(), c.error == nullptr) << c.text.substr(0, 40);
    // The error text is compared for refused texts alone; for an accepted one the test makes no
    // claim about it.
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.text.substr(0, 40);
    }
  }
}

TEST(BridgeFraming, PendingWhileAMessageIsIncompleteOrBeingSkipped) {
  // The limit of 8 lets a message of 8 bytes through and makes one of 9 too long, so both paths
  // can be walked in a few bytes.
  bridge::FrameReader reader(8);
  // {"a":1} has 7 bytes and the space makes it 8. The space belongs to the message and has to come
  // back in its text.
  const std::string eight = R"({"a":1})" + std::string(" ");
  const std::string nine = lengthPrefix(9) + std::string(9, 'z');
  // Each step feeds its bytes and then states what pending() must say. The pieces are 2, 9 and 1
  // bytes for the first message (half a prefix, the other half with 7 bytes of body, the last
  // byte), then 7 and 6 for the second.
  struct Step {
    std::string bytes;
    bool pending;
  } steps[] = {
      {lengthPrefix(8).substr(0, 2), true},
      {lengthPrefix(8).substr(2) + eight.substr(0, 7), true},
      {eight.substr(7), false},
      {nine.substr(0, 7), true},  // over this reader's limit: skipped as it comes
      {nine.substr(7), false},
  };
  for (const Step& step : steps) {
    reader.feed(step.bytes);
    // pending() speaks of unfinished input, not of finished messages waiting: after the third step
    // it is false although next() has not been called yet.
    EXPECT_EQ(reader.pending(), step.pending) << step.bytes.size();
  }
  auto first = reader.next();
  auto second = reader.next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text, eight);
  EXPECT_TRUE(second->tooLong);
  // The announced length outlives the skipped text, so a caller can still tell how long the
  // message claimed to be.
  EXPECT_EQ(second->length, 9u);
}

// The bound applies after credentials are dropped. In "credentials over the bound alone" the
// address is bound + 3 bytes; without "user@" it is bound - 2, so nothing needs cutting. An @ in
// the path is no credential and stays, and an address without an authority is simply cut.
TEST(BridgeTabAddress, ALongAddressKeepsItsStartWithSchemeAndHostWhole) {
  const size_t bound = bridge::kMaxTabUrlBytes;
  const std::string site = "https://news.test/";
  // The size includes the start, which must not be longer than the size: the subtraction is
  // unsigned and would wrap around.
  auto filled = [&](const std::string& start, size_t size) {
    return start + std::string(size - start.size(), 'a');
  };
  const std::string whole = filled(site, bound);
  // A cut must not leave half an escape or half a character. With bound - 1 bytes before "%41",
  // cutting at the bound would leave a lone %, so that goes too; with bound - 2 it would leave
  // "%4", and both bytes go. With bound - 3 the escape ends exactly at the bound and stays. The
  // two-byte character that starts on the last byte is dropped whole.
  struct Case {
    const char* what;
    std::string url;
    std::string passed;
  } cases[] = {
      {"short", "https://news.test/a?b=c", "https://news.test/a?b=c"},
      {"at the bound", whole, whole},
      {"one byte over", whole + "b", whole},
      {"megabytes over", whole + std::string(3 * 1024 * 1024, 'b'), whole},
      {"credentials that hide the host",
       "https://" + std::string(bound, 'u') + ":pw@" + whole.substr(8) + "b", whole},
      {"credentials over the bound alone", "https://user@news.test/" + std::string(bound - 20, 'a'),
       "https://news.test/" + std::string(bound - 20, 'a')},
      {"an @ in the path", filled("https://news.test/p@q/", bound) + "b",
       filled("https://news.test/p@q/", bound)},
      {"no authority", filled("data:text/plain,", bound) + "b", filled("data:text/plain,", bound)},
      {"cut after a %", whole.substr(0, bound - 1) + "%41", whole.substr(0, bound - 1)},
      {"cut inside %XX", whole.substr(0, bound - 2) + "%41", whole.substr(0, bound - 2)},
      {"escape just before the cut", whole.substr(0, bound - 3) + "%41b", whole.substr(0, bound - 3) + "%41"},
      {"cut inside a character", whole.substr(0, bound - 1) + "\xC3\xA9", whole.substr(0, bound - 1)},
  };
  for (const Case& c : cases) {
    const std::string passed = bridge::boundedTabUrl(c.url);
    EXPECT_EQ(passed.size(), c.passed.size()) << c.what;
    // Compared as a bool, with the last 20 bytes as the message: EXPECT_EQ on the strings
    // themselves would print both long addresses when they differ.
    EXPECT_TRUE(passed == c.passed) << c.what << ": ..."
                                    << passed.substr(passed.size() - std::min<size_t>(20, passed.size()));
  }
}

TEST(BridgeCaller, OnlyOurOwnExtensionStartsTheHost) {
  // Chromium passes the calling extension's origin as the first argument, with its closing slash;
  // the same text without the slash is refused below. Firefox passes the path of the manifest and
  // then the extension's id, so the id on its own is refused as well.
  const std::string ours = std::string("chrome-extension://") + bridge::kChromiumExtensionId + "/";
  struct Case {
    std::vector<std::string> arguments;
    const char* browser;  // nullptr: refused
  } cases[] = {
      {{ours}, "chromium"},
      {{ours, "--parent-window=0"}, "chromium"},
      {{"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}, nullptr},
      {{std::string("chrome-extension://") + bridge::kChromiumExtensionId}, nullptr},
      {{"/home/u/.mozilla/native-messaging-hosts/app.quorvel.browser_bridge.json",
        bridge::kFirefoxExtensionId},
       "firefox"},
      {{"/home/u/.mozilla/native-messaging-hosts/app.quorvel.browser_bridge.json", "other@example.com"},
       nullptr},
      {{bridge::kFirefoxExtensionId}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<bridge::Caller> caller = bridge::callerFromArguments(c.arguments);
    // back() on an empty list is undefined, and one of the cases has no arguments, hence the guard
    // in the failure text.
    EXPECT_EQ(caller.has_value(), c.browser != nullptr) << (c.arguments.empty() ? "" : c.arguments.back());
    // Both are asked for because a wrongly accepted caller has no expected name to compare with;
    // the check above has already reported it.
    if (caller && c.browser) {
      EXPECT_EQ(caller->browser, c.browser);
    }
  }
}

// The ids the host accepts are the ones the extension's manifest gives it.
TEST(BridgeCaller, ChromiumIdFollowsFromTheManifestKey) {
  json manifest =
      json::parse(testing::readFile(std::string(QUORVEL_RESOURCES_DIR) + "/browser_extension/manifest.json"));
  EXPECT_EQ(manifest["browser_specific_settings"]["gecko"]["id"], bridge::kFirefoxExtensionId);
  const std::string key = manifest["key"].get<std::string>();
  // Base64 turns 4 characters into 3 bytes, so a buffer as long as the key has room to spare.
  std::vector<unsigned char> der(key.size());
  int n = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(key.data()),
                          static_cast<int>(key.size()));
  ASSERT_GT(n, 0);
  // EVP_DecodeBlock counts padding as zero bytes of data. Each = among the last two characters
  // takes one off: 8 characters ending in == decode to 6, of which 4 are real. Left in, the extra
  // zeros would change the digest and with it the id.
  n -= static_cast<int>(std::count(key.end() - 2, key.end(), '='));
  unsigned char digest[32];
  unsigned int length = 0;
  ASSERT_EQ(EVP_Digest(der.data(), static_cast<size_t>(n), digest, &length, EVP_sha256(), nullptr), 1);
  std::string id;
  // Chromium's id is the first 16 bytes of the key's SHA-256 as 32 hex digits, written with a to p
  // in place of 0 to f: the byte 0x2f becomes "cp".
  for (int i = 0; i < 16; ++i) {
    id += static_cast<char>('a' + (digest[i] >> 4));
    id += static_cast<char>('a' + (digest[i] & 15));
  }
  EXPECT_EQ(id, bridge::kChromiumExtensionId);
  EXPECT_EQ(manifest["manifest_version"], 3);
  // Compared as a whole array, so a permission added to the manifest or put in another order fails
  // here.
  EXPECT_EQ(manifest["permissions"], json({"tabs", "nativeMessaging"}));
}

// One page under two addresses: the program knows it as a file, Chromium's extension as its own
// resource. Neither constant has a query, so the tests append one; the id in the second is the one
// the installed manifest is expected to allow.
constexpr const char* kProgramPage = "file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html";
constexpr const char* kExtensionPage = "chrome-extension://lgcgbiicaefaaejpbejgndlmcgbkbhcn/qvrl-focus.html";

TEST(BridgeBlockPage, TheExtensionsPageIsReportedAsTheProgramsWithItsQuery) {
  // The page counts as the extension's when its address ends there or goes on with ? or #, and
  // what follows is carried over unchanged. One more letter, as in "htmlx", is another page. The
  // moz-extension address stays as it is because the page given here is Chromium's.
  struct Case {
    std::string tab;
    std::string program;
  } cases[] = {
      {std::string(kExtensionPage) + "?old_url=http%3A%2F%2Fa.test%2F&block_type=always-blocked",
       std::string(kProgramPage) + "?old_url=http%3A%2F%2Fa.test%2F&block_type=always-blocked"},
      {kExtensionPage, kProgramPage},
      {std::string(kExtensionPage) + "#top", std::string(kProgramPage) + "#top"},
      {std::string(kExtensionPage) + "x?old_url=a", std::string(kExtensionPage) + "x?old_url=a"},
      {"moz-extension://1b2c/qvrl-focus.html?a=1", "moz-extension://1b2c/qvrl-focus.html?a=1"},
      {"https://news.test/qvrl-focus.html?a=1", "https://news.test/qvrl-focus.html?a=1"},
      {"chrome://newtab/", "chrome://newtab/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bridge::programTabUrl(c.tab, kExtensionPage, kProgramPage), c.program) << c.tab;
  // With either page's address unknown there is nothing to translate, and the tab's address comes
  // back unchanged.
  EXPECT_EQ(bridge::programTabUrl(kExtensionPage, "", kProgramPage), kExtensionPage);
  EXPECT_EQ(bridge::programTabUrl(kExtensionPage, kExtensionPage, ""), kExtensionPage);
}

TEST(BridgeBlockPage, AnAddressOnTheProgramsPageKeepsItsQueryForTheExtension) {
  struct Case {
    std::string url;
    // Empty and absent differ: "" is the program's page with nothing after it, nullopt is some
    // other page. A caller that took them for the same would send the bare block page as an
    // ordinary address.
    std::optional<std::string> query;
  } cases[] = {
      {std::string(kProgramPage) + "?old_url=a%26b&focus_mode=Deep%20work",
       "?old_url=a%26b&focus_mode=Deep%20work"},
      {kProgramPage, ""},
      {std::string(kProgramPage) + "#x", "#x"},
      {std::string(kProgramPage) + ".bak?old_url=a", std::nullopt},
      {"file:///home/u/qvrl-focus.html?old_url=a", std::nullopt},
      {"https://news.test/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bridge::pageSuffix(c.url, kProgramPage), c.query) << c.url;
  EXPECT_TRUE(bridge::isExtensionPage(kExtensionPage));
  EXPECT_TRUE(bridge::isExtensionPage("moz-extension://1b2c/qvrl-focus.html"));
  // The file name does not decide: an https page of the same name is refused, and so is an
  // extension scheme with nothing after it.
  EXPECT_FALSE(bridge::isExtensionPage("https://evil.test/qvrl-focus.html"));
  EXPECT_FALSE(bridge::isExtensionPage("chrome-extension://"));
}

TEST(BridgeHostMessages, OnlyTheFieldsTheOtherSideReadsArePassedOn) {
  // Builds what the reader would hand over for a message within its limit: tooLong is false, and
  // the length is left at 0.
  auto message = [](const json& j) { return bridge::FrameReader::Message{false, 0, j.dump()}; };
  struct Case {
    json fromBrowser;
    // A url that is no string becomes null, so the tab is still reported, while an unusable
    // optional field is left out. In the second "done" the id is negative, ok is a string and the
    // error is 2000 bytes long: all three go and the bare type remains.
    json toProgram;  // null: nothing
  } cases[] = {
      {{{"type", "tab"}, {"url", "https://a.test/"}, {"blockPage", kExtensionPage}, {"extra", 1}},
       {{"type", "tab"}, {"url", "https://a.test/"}, {"blockPage", kExtensionPage}}},
      {{{"type", "tab"}, {"url", 7}}, {{"type", "tab"}, {"url", nullptr}}},
      {{{"type", "tab"}, {"url", "x"}, {"blockPage", std::string(bridge::kMaxTabUrlBytes + 1, 'p')}},
       {{"type", "tab"}, {"url", "x"}}},
      {{{"type", "done"}, {"id", 3}, {"ok", true}, {"error", "no tab"}},
       {{"type", "done"}, {"id", 3}, {"ok", true}, {"error", "no tab"}}},
      {{{"type", "done"}, {"id", -3}, {"ok", "yes"}, {"error", std::string(2000, 'e')}}, {{"type", "done"}}},
      {{{"type", "hello"}, {"browser", "chromium"}}, nullptr},
  };
  for (const Case& c : cases) {
    bridge::BrowserMessageOutcome out = bridge::fromBrowser(message(c.fromBrowser));
    EXPECT_EQ(out.toProgram.value_or(json()), c.toProgram) << c.fromBrowser.dump().substr(0, 80);
    // Exactly one side hears of each message: what is not passed on to the program is answered to
    // the browser.
    EXPECT_EQ(out.toBrowser.has_value(), c.toProgram.is_null()) << c.fromBrowser.dump().substr(0, 80);
  }
  std::string why;
  EXPECT_TRUE(bridge::fromProgram(message({{"type", "open"}, {"id", 1}, {"url", "https://b.test/"}}), &why));
  EXPECT_FALSE(bridge::fromProgram(message({{"type", "tab"}}), &why));
  // A message of a type that does not belong in this direction is dropped without a reason; an
  // empty text tells it apart from the size refusal below, which gives one.
  EXPECT_EQ(why, "");
  const json huge = {{"type", "open"}, {"id", 1}, {"url", std::string(bridge::kMaxMessageBytes, '\x01')}};
  EXPECT_FALSE(bridge::fromProgram(message(huge), &why));
  EXPECT_EQ(why, "longer than 1 MB");
}

// The host in a thread of the test, between a browser end and (maybe) the program's socket.
class NativeHostTest : public ::testing::Test {
 protected:
  // runNativeHost stays in its loop until its input ends, so it gets a thread of its own. The
  // arguments and options are copied into it because start() returns first; the pipes are reached
  // through the fixture, which therefore has to outlive the thread.
  void start(std::vector<std::string> arguments) {
    ASSERT_TRUE(browser.ok());
    bridge::NativeHostOptions options{socket, 50};
    exit = std::async(std::launch::async, [this, arguments, options] {
      return bridge::runNativeHost(arguments, browser.hostIn(), browser.hostOut(), options);
    });
  }
  // Closing the input is what tells the host to end. Returns its exit status, or -1 if it is still
  // running after 5 seconds or its status was already taken, since get() leaves the future
  // invalid.
  int finish() {
    browser.closeInput();
    return exit.valid() && exit.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? exit.get()
                                                                                               : -1;
  }
  // Ends a host the test left running. Without this the future's destructor, which waits for a
  // std::async thread, would wait on a host whose input is still open.
  void TearDown() override {
    if (exit.valid()) finish();
  }
  // The program listening and a Chromium's host connected to it, its tab on https://news.test/.
  void connect(BridgeBrowsers& browsers) {
    browsers.setBlockPageAddress(kProgramPage);
    ASSERT_TRUE(browsers.listen(socket));
    start(chromium());
    browser.send({{"type", "tab"}, {"url", "https://news.test/"}, {"blockPage", kExtensionPage}});
    // The address can be known only after the host has connected and relayed the report, so this
    // one wait covers both.
    ASSERT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium").has_value(); }));
  }
  static std::vector<std::string> chromium() {
    return {std::string("chrome-extension://") + bridge::kChromiumExtensionId + "/"};
  }

  // The order of these members matters: socket is built from env, and exit comes last so that it
  // is destroyed first, waiting for the host's thread while browser and its pipes still exist.
  TempEnv env;
  std::string socket = env.path("run") + "/browsers.sock";
  BrowserEnd browser;
  std::future<int> exit;
};

TEST_F(NativeHostTest, AForeignExtensionGetsAnErrorAndTheHostEnds) {
  start({"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"});
  // The browser's end stays open throughout, so the host ends because it refused the caller and
  // not because its input ran out.
  std::optional<json> answer = browser.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["type"], "error");
  EXPECT_EQ(exit.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(exit.get(), 1);
}

TEST_F(NativeHostTest, BadMessagesGetErrorsAndTheHostGoesOn) {
  start(chromium());
  // The opening status is taken off the pipe first; otherwise it would be read as the answer to
  // the first bad message. If none came, looking up the key in a null value gives null, which
  // fails the comparison without throwing.
  EXPECT_EQ(browser.receive().value_or(json())["connected"], false);  // no program yet
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {lengthPrefix(8) + "{\"type\":", "malformed JSON"},
      {lengthPrefix(2) + "[]", "not a JSON object"},
      {bridge::frame(json{{"url", "x"}}), "no message type"},
      {bridge::frame(json{{"type", "launch"}}), "unknown message type"},
      {lengthPrefix(bridge::kMaxBrowserMessageBytes + 1) +
           std::string(bridge::kMaxBrowserMessageBytes + 1, '{'),
       "message longer than 8 MB"},
  };
  for (const Case& c : cases) {
    // The last case is over 8 MB, far more than a pipe holds, so the write blocks until the host
    // has read most of it. A second thread lets this one wait for the answer meanwhile. It is
    // joined before the ASSERT, because leaving the scope with a joinable thread would end the
    // process.
    std::thread writer([&] { browser.sendRaw(c.bytes); });
    std::optional<json> answer = browser.receive();
    writer.join();
    ASSERT_TRUE(answer) << c.error;
    EXPECT_EQ((*answer)["type"], "error") << c.error;
    EXPECT_EQ((*answer)["error"], c.error);
  }
  // Still in step: a good report is answered as one.
  browser.send({{"type", "tab"}, {"url", "https://a.test/"}, {"blockPage", kExtensionPage}});
  std::optional<json> answer = browser.receive();
  ASSERT_TRUE(answer);
  // With no program to pass it to, a tab report is answered with the state of the connection.
  EXPECT_EQ(*answer, json({{"type", "status"}, {"connected", false}}));
  EXPECT_EQ(finish(), 0);
}

TEST_F(NativeHostTest, RelaysBetweenTheExtensionAndTheProgramOnceItListens) {
  BridgeBrowsers browsers;
  browsers.setBlockPageAddress(kProgramPage);
  start(chromium());
  // Sent while nobody listens on the socket: the host has to keep this report and deliver it once
  // it has connected.
  browser.send({{"type", "tab"}, {"url", "https://news.test/a?b=1"}, {"blockPage", kExtensionPage}});
  EXPECT_FALSE(browsers.activeTabUrl("chromium"));
  ASSERT_TRUE(browsers.listen(socket));
  struct stat st {};
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  // Read and write for the owner alone, so other users cannot connect to the program.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The host retries, says hello and passes on the report it kept.
  // (Statuses "not connected" may come first: the host started before the program listened.)
  bool connected = false;
  while (!connected) {
    std::optional<json> status = browser.receiveType("status", 5);
    // No status within 5 seconds ends the loop with connected still false, which the check below
    // reports.
    if (!status) break;
    connected = (*status)["connected"] == true;
  }
  EXPECT_TRUE(connected);
  EXPECT_TRUE(
      testing::eventually([&] { return browsers.activeTabUrl("chromium") == "https://news.test/a?b=1"; }));
  EXPECT_FALSE(browsers.activeTabUrl("firefox"));

  // The program's block page becomes the extension's, with the query untouched.
  const std::string blocked =
      std::string(kProgramPage) + "?old_url=https%3A%2F%2Fnews.test%2Fa%3Fb=1&block_type=always-blocked";
  std::future<bool> sent = testing::ask(browsers, "chromium", blocked);
  // An address on the program's page goes out as "show" with its query, since the extension has
  // the page under an address of its own; other addresses go out as "open" with the url in full.
  std::optional<json> show = browser.receiveType("show");
  ASSERT_TRUE(show);
  EXPECT_EQ((*show)["query"], "?old_url=https%3A%2F%2Fnews.test%2Fa%3Fb=1&block_type=always-blocked");
  // The id copied from the request is what ties this answer to the waiting caller.
  browser.send({{"type", "done"}, {"id", (*show)["id"]}, {"ok", true}});
  EXPECT_TRUE(sent.get());
  // No new tab report was sent: the confirmation alone moves the known address to where the tab
  // was sent.
  EXPECT_EQ(browsers.activeTabUrl("chromium"), blocked);

  // Reported back from the extension's page: the program's address again.
  browser.send(
      {{"type", "tab"}, {"url", std::string(kExtensionPage) + "?old_url=x"}, {"blockPage", kExtensionPage}});
  EXPECT_TRUE(testing::eventually(
      [&] { return browsers.activeTabUrl("chromium") == std::string(kProgramPage) + "?old_url=x"; }));

  // Another address goes as it is.
  sent = testing::ask(browsers, "chromium", "https://b.test/");
  std::optional<json> open = browser.receiveType("open");
  ASSERT_TRUE(open);
  EXPECT_EQ((*open)["url"], "https://b.test/");
  browser.send({{"type", "done"}, {"id", (*open)["id"]}, {"ok", false}, {"error", "no tab"}});
  EXPECT_FALSE(sent.get());

  // The browser goes: nothing is connected.
  EXPECT_EQ(finish(), 0);
  // The program learns of the closed connection on its own time, hence the repeated look.
  EXPECT_TRUE(testing::eventually([&] { return !browsers.activeTabUrl("chromium"); }));
}

// A browser that never confirms holds no main-queue item: the request goes, what is posted after
// it runs at once, and the answer comes as a main-queue item of its own, a refusal, once the
// answer's wait is over.
TEST_F(NativeHostTest, AnExtensionThatNeverAnswersHoldsNoMainQueueItemAndCountsAsRefusing) {
  linuxtest::ExecutorHost host;
  os::Host::install(&host);
  // Declared after host, so it is destroyed before it: the global pointer is cleared while the
  // object it points to still exists. The inner block makes sure the bridge is gone before either.
  struct Uninstall {
    ~Uninstall() { os::Host::install(nullptr); }
  } uninstall;
  {
    // The function given here decides where answers are delivered; this one posts each to the main
    // queue, so callbacks run there and not on the bridge's thread.
    BridgeBrowsers browsers([&](std::function<void()> answer) {
      host.threads().async(os::DispatchQueue::Kind::Main, std::move(answer));
    });
    ASSERT_NO_FATAL_FAILURE(connect(browsers));
    // No lock is needed, since the entries are added by main-queue items, which run on this thread
    // inside runMainUntil.
    std::vector<std::string> order;  // the main thread's alone
    os::DispatchQueue::main().async([&] {
      browsers.setActiveTabUrl("chromium", std::string(kProgramPage) + "?old_url=a",
                               [&](bool ok) { order.push_back(ok ? "confirmed" : "refused"); });
      order.push_back("asked");
    });
    os::DispatchQueue::main().async([&] { order.push_back("posted after"); });
    // Runs the main loop on this thread until the list holds that many entries, or for 10 seconds,
    // so a missing answer fails a comparison and does not hang the test.
    auto runMainUntil = [&](size_t items) {
      // The empty timer gives the loop something to wake for each millisecond, so the condition is
      // looked at even when no item is posted.
      auto look = os::Timer::make(0.001, true, [](os::Timer&) {});
      os::RunLoop::main().add(look, os::RunLoopMode::Common);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      host.threads().runNested(os::MainLoopState::Default, [&] {
        return order.size() >= items || std::chrono::steady_clock::now() > until;
      });
      look->invalidate();
    };
    runMainUntil(2);
    // Had setActiveTabUrl waited for the browser inside its item, "refused" would stand before
    // "asked".
    EXPECT_EQ(order, (std::vector<std::string>{"asked", "posted after"}));
    EXPECT_TRUE(browser.receiveType("show"));
    runMainUntil(3);
    EXPECT_EQ(order, (std::vector<std::string>{"asked", "posted after", "refused"}));
    // An unanswered request leaves the address at the browser's last report.
    EXPECT_EQ(browsers.activeTabUrl("chromium"), "https://news.test/");
  }
}

// A browser busy with a long address confirms after the caller stopped waiting: the tab went all
// the same, and the next tick must see it there rather than send it again (which would start its
// way over). An older answer never overrides a newer one, and a refusal changes nothing.
TEST_F(NativeHostTest, AnAnswerAfterTheWaitStillTellsWhereTheTabWent) {
  BridgeBrowsers browsers;
  ASSERT_NO_FATAL_FAILURE(connect(browsers));
  // Waits until the bridge has given up on the answer, and only then reads the request, which has
  // been lying in the pipe. Its id is returned so that the test can answer late.
  auto unanswered = [&](const std::string& address) {
    EXPECT_FALSE(testing::ask(browsers, "chromium", address).get());
    std::optional<json> request = browser.receiveType(address.starts_with(kProgramPage) ? "show" : "open");
    return request.value_or(json())["id"];
  };
  const std::string first = std::string(kProgramPage) + "?old_url=first";
  const std::string second = std::string(kProgramPage) + "?old_url=second";
  const json refused = unanswered("https://b.test/");
  const json firstId = unanswered(first);
  const json secondId = unanswered(second);
  auto answer = [&](const json& id, bool ok) { browser.send({{"type", "done"}, {"id", id}, {"ok", ok}}); };

  // The refusal comes first and must change nothing; then the newest request is confirmed, and
  // after it the older one, whose late yes must not move the address back from second to first.
  answer(refused, false);
  answer(secondId, true);
  EXPECT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium") == second; }));
  answer(firstId, true);
  // The host relays in order: once a later answer is read, so is the older one.
  std::future<bool> sent = testing::ask(browsers, "chromium", "https://c.test/");
  std::optional<json> open = browser.receiveType("open");
  ASSERT_TRUE(open);
  answer((*open)["id"], false);
  EXPECT_FALSE(sent.get());
  EXPECT_EQ(browsers.activeTabUrl("chromium"), second);
}

// A tab's address can be longer than any message the bridge passes on (Chromium holds 2 MB, a
// data: address more): the host passes on its start, where scheme and host are, and the checks
// decide on that; the block page's address stays short.
TEST_F(NativeHostTest, ALongAddressIsPassedOnByItsStartAndBlocked) {
  BridgeBrowsers browsers;
  browsers.setBlockPageAddress(kProgramPage);
  ASSERT_TRUE(browsers.listen(socket));
  start(chromium());
  const std::string rest = "/watch?v=" + std::string(3 * 1024 * 1024, 'a');
  // A plain substr gives the same result as the host's cut here, because the filler holds no
  // escape or multi-byte character that would have to be trimmed.
  const std::string cut = ("https://news.test" + rest).substr(0, bridge::kMaxTabUrlBytes);
  // The short address between the long ones changes what is seen, so the last case can pass only
  // by a fresh report of the long address.
  struct Case {
    std::string url;
    std::string seen;
  } cases[] = {
      {"https://news.test" + rest, cut},
      // Credentials long enough to push the host past the cut are left out.
      {"https://" + std::string(bridge::kMaxTabUrlBytes, 'u') + ":pw@news.test" + rest, cut},
      {"https://other.test" + rest.substr(0, 100), "https://other.test" + rest.substr(0, 100)},
      {"https://news.test" + rest, cut},
  };
  for (const Case& c : cases) {
    browser.send({{"type", "tab"}, {"url", c.url}, {"blockPage", kExtensionPage}});
    EXPECT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium") == c.seen; }))
        << c.url.size() << " bytes: " << browsers.activeTabUrl("chromium").value_or("(none)").substr(0, 60);
  }

  const std::string seen = browsers.activeTabUrl("chromium").value_or("");
  // The check works on the shortened address: scheme and host came through whole, so the blocked
  // site is still recognised.
  ASSERT_TRUE(app::mustLeaveBlockedSites("chromium", seen, {"news.test"}, kProgramPage));
  const std::string address =
      app::blockPageAddress(kProgramPage, {.oldUrl = seen, .blockType = app::kBlockTypeAlwaysBlocked});
  std::future<bool> sent = testing::ask(browsers, "chromium", address);
  std::optional<json> show = browser.receiveType("show");
  ASSERT_TRUE(show);
  // Program page and query together give back the complete address, so nothing was lost on the way
  // to the extension.
  EXPECT_EQ(kProgramPage + (*show)["query"].get<std::string>(), address);
  browser.send({{"type", "done"}, {"id", (*show)["id"]}, {"ok", true}});
  EXPECT_TRUE(sent.get());

  // An address no message can carry is refused at once, not after the answer's wait.
  std::future<bool> refused =
      testing::ask(browsers, "chromium", "https://b.test/?" + std::string(2 * 1024 * 1024, 'b'));
  // Ready without waiting means the callback ran before setActiveTabUrl returned. The address is
  // about 2 MB, over the 1 MB a message may have.
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(refused.get());
  // The short wait gives a request time to show up if one had been sent all the same.
  EXPECT_FALSE(browser.receiveType("open", 0.2));
}

// Chromium and Google Chrome both answer to "chromium": the one whose front tab moved last.
TEST_F(NativeHostTest, OfTwoChromiumsTheOneThatReportedLastAnswers) {
  BridgeBrowsers browsers;
  ASSERT_TRUE(browsers.listen(socket));
  start(chromium());
  std::future<int> chromeExit;  // waits for its host after the browser end below has let go
  BrowserEnd chrome;
  chromeExit = std::async(std::launch::async, [&] {
    return bridge::runNativeHost(chromium(), chrome.hostIn(), chrome.hostOut(), {socket, 50});
  });
  browser.send({{"type", "tab"}, {"url", "https://one.test/"}, {"blockPage", kExtensionPage}});
  // The two hosts have separate connections with no order between them, so the second report is
  // sent only after the first has arrived.
  ASSERT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium") == "https://one.test/"; }));
  chrome.send({{"type", "tab"}, {"url", "https://two.test/"}, {"blockPage", kExtensionPage}});
  ASSERT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium") == "https://two.test/"; }));

  // The redirect goes to that one alone.
  std::future<bool> sent = testing::ask(browsers, "chromium", "https://b.test/");
  std::optional<json> open = chrome.receiveType("open");
  ASSERT_TRUE(open);
  chrome.send({{"type", "done"}, {"id", (*open)["id"]}, {"ok", true}});
  EXPECT_TRUE(sent.get());
  // The first browser must receive nothing, or both would move their tabs for one request.
  EXPECT_FALSE(browser.receiveType("open", 0.2));

  // When it goes, the other one's last report stands.
  chrome.closeInput();
  // The status 0 is that of a host whose browser let go, and getting it means the host has ended
  // before the next check looks for the other one's address.
  EXPECT_EQ(chromeExit.get(), 0);
  EXPECT_TRUE(testing::eventually([&] { return browsers.activeTabUrl("chromium") == "https://one.test/"; }));
}

TEST(BridgeBrowsersAlone, NoBrowserConnectedFindsNoTabAtOnce) {
  TempEnv env;
  BridgeBrowsers browsers;
  ASSERT_TRUE(browsers.listen(env.path("run") + "/browsers.sock"));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(browsers.activeTabUrl("firefox"));
  std::future<bool> refused = testing::ask(browsers, "chromium", "https://a.test/");
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(refused.get());
  // Taken around both calls: neither the lookup nor the request may wait for an answer when nobody
  // is connected to give one.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 0.2);
  // stop() takes the socket's file away as well, so nothing is left to connect to.
  browsers.stop();
  EXPECT_FALSE(std::filesystem::exists(env.path("run") + "/browsers.sock"));
}

TEST(BridgeManifests, WrittenForTheBrowsersFoundPointingAtTheHost) {
  TempEnv env;
  // Keeps browsers installed on the machine running the test from affecting the result.
  env.set("PATH", env.path("resources"));  // no browser program to be found there
  // These two folders are what marks the browsers as present: Chromium by its folder under the
  // config directory, Firefox by .mozilla in the home directory.
  std::filesystem::create_directories(env.path("config") + "/chromium");
  std::filesystem::create_directories(env.path("home") + "/.mozilla");
  bridge::ManifestResult result =
      bridge::installHostManifests("/opt/q/quorvel-browser-host", env.path("home"), env.path("config"));
  EXPECT_TRUE(result.errors.empty());
  const std::string chromium =
      env.path("config") + "/chromium/NativeMessagingHosts/app.quorvel.browser_bridge.json";
  const std::string firefox =
      env.path("home") + "/.mozilla/native-messaging-hosts/app.quorvel.browser_bridge.json";
  // Compared as a list, so the order counts too: Chromium's manifest comes before Firefox's.
  EXPECT_EQ(result.written, (std::vector<std::string>{chromium, firefox}));
  EXPECT_FALSE(std::filesystem::exists(env.path("config") + "/google-chrome"));
  json c = json::parse(testing::readFile(chromium), nullptr, false);
  json f = json::parse(testing::readFile(firefox), nullptr, false);
  EXPECT_EQ(c, json({{"name", "app.quorvel.browser_bridge"},
                     {"description", "Quorvel's browser bridge"},
                     {"path", "/opt/q/quorvel-browser-host"},
                     {"type", "stdio"},
                     {"allowed_origins", {"chrome-extension://lgcgbiicaefaaejpbejgndlmcgbkbhcn/"}}}));
  // The two manifests name the extension differently: Firefox by its id in allowed_extensions,
  // Chromium by its origin in allowed_origins, with scheme and closing slash.
  EXPECT_EQ(f["allowed_extensions"], json({"quorvel-bridge@quorvel.example.com"}));
  EXPECT_EQ(f["path"], "/opt/q/quorvel-browser-host");
  // A browser on $PATH that never ran has no folder of its own: none is made for it.
  const std::string chrome = env.path("resources") + "/google-chrome";
  // A small script that is then made executable stands for an installed Chrome, so that a search
  // of $PATH can find it.
  std::ofstream(chrome) << "#!/bin/sh\n";
  ::chmod(chrome.c_str(), 0755);
  result = bridge::installHostManifests("/opt/q/quorvel-browser-host", env.path("home"), env.path("config"));
  // The second run lists the same two files again: written names manifests already in place as
  // well as new ones.
  EXPECT_EQ(result.written, (std::vector<std::string>{chromium, firefox}));
  EXPECT_FALSE(std::filesystem::exists(env.path("config") + "/google-chrome"));
}

}  // namespace
}  // namespace linuxhost
