// The browser bridge with a real browser: headless Chromium and headless Firefox ESR, each with
// our extension loaded and the native-messaging host registered under a scratch home, open a
// page of a loopback server; the program's side reads the tab, sends it to the block page, and
// reads back that the tab shows the extension's block page with the query it was given.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/focus/browser_tab_checks.h"
#include "platform/linux/bridge/bridge_browsers.h"
#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/bridge/host_manifests.h"
#include "platform/linux/bridge/host_messages.h"
#include "platform/linux/bridge/native_messages.h"
#include "platform/linux/processes.h"
#include "platform/os/url.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/loopback_http.h"

extern char** environ;

namespace linuxhost {
namespace {

using nlohmann::json;
using testing::TempEnv;

// A browser in a process group of its own, so that all of it ends with the test.
class BrowserProcess {
 public:
  bool start(const std::string& program, const std::vector<std::string>& arguments, const std::string& log) {
    log_ = log;
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int failed = posix_spawn(&pid_, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed) pid_ = -1;
    return pid_ > 0;
  }
  ~BrowserProcess() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid_, SIGKILL);  // what is left of the group (helpers, the host)
    pid_ = -1;
  }
  bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
  // The end of the browser's own output, for a failure's message.
  std::string logTail() const {
    std::string text = testing::readFile(log_);
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

class RealBrowserBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(env.path("run").c_str(), 0700);
    blockPage = os::Url::fileUrl(env.path("data") + "/app.quorvel.Quorvel/qvrl-focus.html").absoluteString;
    browsers.setBlockPageAddress(blockPage);
    ASSERT_TRUE(browsers.listen(bridge::socketPath())) << bridge::socketPath();
    server.Get("/news.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!DOCTYPE html><title>News</title><p>Today's news</p>", "text/html");
    });
    // Pages that open an address longer than the host passes on: a web address as long as
    // Chromium holds (2 MB), and a data: address longer than any report the host reads.
    auto opening = [](const std::string& start, size_t length) {
      return [start, length](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><script>location.href = \"" + start + "\" + \"a\".repeat(" +
                            std::to_string(length) + ");</script>",
                        "text/html");
      };
    };
    server.Get("/long-web.html", opening("/news.html?q=", 2 * 1024 * 1024 - 100));
    server.Get("/long-data.html", opening("data:text/plain,", bridge::kMaxBrowserMessageBytes));
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    serving = std::thread([this] { server.listen_after_bind(); });
    origin = "http://127.0.0.1:" + std::to_string(port);
    page = origin + "/news.html?topic=a&b=c";
    // What the program must send: every value encoded as a query component.
    query = "?old_url=http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) +
            "%2Fnews.html%3Ftopic%3Da%26b%3Dc&block_type=always-blocked";
  }
  void TearDown() override {
    browser.stop();
    server.stop();
    if (serving.joinable()) serving.join();
    browsers.stop();
  }
  // The manifests as the program installs them, for the browsers it finds under the scratch home.
  void installManifests() {
    bridge::ManifestResult installed =
        bridge::installHostManifests(QUORVEL_BROWSER_HOST, env.path("home"), env.path("config"));
    EXPECT_TRUE(installed.errors.empty());
  }
  // Chromium with the extension under a scratch profile, opening `url`.
  bool startChromium(const std::string& url) {
    const std::string chromium = findInPath("chromium");
    EXPECT_FALSE(chromium.empty()) << "chromium is not installed (scripts/setup.sh installs it)";
    if (chromium.empty()) return false;
    const std::string profile = env.path("config") + "/chromium";
    std::filesystem::create_directories(profile);
    installManifests();
    // As root Chromium runs only without its sandbox.
    return browser.start(
        chromium,
        {"--headless=new", "--no-sandbox", "--no-first-run", "--disable-gpu", "--user-data-dir=" + profile,
         "--load-extension=" QUORVEL_BROWSER_EXTENSION_DIR,
         "--disable-extensions-except=" QUORVEL_BROWSER_EXTENSION_DIR, "--remote-debugging-port=0", url},
        env.path("chromium.log"));
  }
  // Firefox ESR with the extension under a scratch profile, opening `url`.
  bool startFirefox(const std::string& url) {
    const std::string firefox = findInPath("firefox-esr");
    EXPECT_FALSE(firefox.empty()) << "firefox-esr is not installed (scripts/setup.sh installs it)";
    if (firefox.empty()) return false;
    std::filesystem::create_directories(env.path("home") + "/.mozilla");
    installManifests();
    // The extension from its folder (a proxy file in the profile); ESR lets an unsigned one run
    // when the profile says so, and enables what is found in the profile without asking. A page
    // may open a data: address (a user can type one).
    const std::string profile = env.path("firefox-profile");
    std::filesystem::create_directories(profile + "/extensions");
    std::ofstream(profile + "/extensions/" + bridge::kFirefoxExtensionId) << QUORVEL_BROWSER_EXTENSION_DIR;
    std::ofstream(profile + "/user.js")
        << "user_pref(\"xpinstall.signatures.required\", false);\n"
           "user_pref(\"extensions.autoDisableScopes\", 0);\n"
           "user_pref(\"extensions.enabledScopes\", 15);\n"
           "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
           "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
           "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
           "user_pref(\"security.data_uri.block_toplevel_data_uri_navigations\", false);\n";
    return browser.start(firefox, {"--headless", "--no-remote", "--profile", profile, url},
                         env.path("firefox.log"));
  }
  // The browser's report of its front tab reaches `url` within `seconds`.
  ::testing::AssertionResult tabShows(const std::string& name, const std::string& url, double seconds) {
    if (testing::eventually([&] { return browsers.activeTabUrl(name) == url; }, seconds))
      return ::testing::AssertionSuccess();
    std::optional<std::string> seen = browsers.activeTabUrl(name);
    // An address of many kilobytes by its ends.
    auto shown = [](const std::string& a) {
      return a.size() <= 300 ? a
                             : a.substr(0, 150) + "...(" + std::to_string(a.size()) + " bytes)..." +
                                   a.substr(a.size() - 100);
    };
    return ::testing::AssertionFailure()
           << name << "'s front tab is not " << shown(url) << " but "
           << (seen ? shown(*seen) : "(none: no bridge connection)")
           << (browser.running() ? "" : "; the browser has ended") << "\n--- the browser's output ---\n"
           << browser.logTail();
  }
  // The program's always-blocked check on the tab the browser reports, with the test server in
  // the list: the address it decides on, sent through the bridge and confirmed by the extension.
  ::testing::AssertionResult redirect(const std::string& name) {
    std::optional<std::string> tab = browsers.activeTabUrl(name);
    if (!tab) return ::testing::AssertionFailure() << "no tab reported";
    const std::vector<std::string> alwaysBlocked{"127.0.0.1"};
    if (!app::mustLeaveBlockedSites(name, *tab, alwaysBlocked, blockPage))
      return ::testing::AssertionFailure() << "the check lets " << *tab << " stay";
    const std::string address =
        app::blockPageAddress(blockPage, app::BlockPageQuery{*tab, app::kBlockTypeAlwaysBlocked, {}, {}});
    if (address != blockPage + query)
      return ::testing::AssertionFailure()
             << "the check's address " << address << " is not " << blockPage + query;
    if (sendsUntil(name, address, [&](const std::string& seen) { return seen == address; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the extension did not confirm the redirect\n--- the browser's output ---\n"
           << browser.logTail();
  }
  // Sends the tab to `address` once a second, as the program's tick does, until what the browser
  // reports meets `arrived` (within a minute): that report, or nullopt.
  template <typename Arrived>
  std::optional<std::string> sendsUntil(const std::string& name, const std::string& address,
                                        Arrived arrived) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::optional<std::string> seen = browsers.activeTabUrl(name);
      if (seen && arrived(*seen)) return seen;
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      const auto tick = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      browsers.setActiveTabUrl(name, address, {});
      std::this_thread::sleep_until(tick);
    }
  }

  // The focus check, allowing only the program's own site, on the address the browser reports
  // (`start`), once a second as the program's tick: the tab goes to the block page, which the check
  // then lets stay. The block page's address holds `start`, so it is reported by its start too.
  ::testing::AssertionResult focusCheckSendsAway(const std::string& name, const std::string& start) {
    ::testing::AssertionResult shows = tabShows(name, start, 60);
    if (!shows) return shows;
    const std::vector<std::string> allowed{"quorvel.example.com"};
    const app::AlwaysAllowedPages alwaysAllowed{blockPage, ""};
    if (!app::mustLeaveAllowedSites(name, start, allowed, alwaysAllowed))
      return ::testing::AssertionFailure() << "the check lets the tab stay";
    const std::string address = app::blockPageAddress(
        blockPage, {.oldUrl = start, .focusModeEndTime = "2024-01-01T15:45:00", .focusMode = "Deep work"});
    // A browser leaving a long address may report the empty page it passes through on the way.
    std::optional<std::string> seen = sendsUntil(name, address, [&](const std::string& tab) {
      return tab != "about:blank" && !app::mustLeaveAllowedSites(name, tab, allowed, alwaysAllowed);
    });
    if (!seen) return ::testing::AssertionFailure() << "the tab was not sent away\n" << browser.logTail();
    if (!seen->starts_with(blockPage + "?old_url=") || !address.starts_with(*seen))
      return ::testing::AssertionFailure()
             << "the tab shows " << seen->substr(0, 200) << ", not the block page";
    return ::testing::AssertionSuccess();
  }

  TempEnv env;
  BridgeBrowsers browsers;
  std::string blockPage;
  httplib::Server server;
  std::thread serving;
  int port = 0;
  std::string origin;  // of the loopback server
  std::string page;
  std::string query;
  BrowserProcess browser;
};

TEST_F(RealBrowserBridge, HeadlessChromiumShowsTheBlockPageWithTheQuery) {
  ASSERT_TRUE(startChromium(page));
  ASSERT_TRUE(tabShows("chromium", page, 60));
  ASSERT_TRUE(redirect("chromium"));
  EXPECT_TRUE(tabShows("chromium", blockPage + query, 20));

  // The browser's own list of its pages: the tab holds the extension's block page, loaded.
  const std::string shown =
      std::string("chrome-extension://") + bridge::kChromiumExtensionId + "/qvrl-focus.html" + query;
  const std::string profile = env.path("config") + "/chromium";
  // The title the page's own script gives an always-blocked site: the script ran in the extension.
  const std::string title = "This site is always blocked \u00b7 Quorvel";
  bool loaded = testing::eventually(
      [&] {
        std::string active = testing::readFile(profile + "/DevToolsActivePort");
        int devtools = std::atoi(active.c_str());
        if (devtools <= 0) return false;
        httplib::Client client("127.0.0.1", devtools);
        httplib::Result listed = client.Get("/json/list");
        if (!listed || listed->status != 200) return false;
        json pages = json::parse(listed->body, nullptr, false);
        if (!pages.is_array()) return false;
        for (const json& p : pages)
          if (p.value("type", "") == "page" && p.value("url", "") == shown && p.value("title", "") == title)
            return true;
        return false;
      },
      20);
  EXPECT_TRUE(loaded) << "no page " << shown << " titled " << title << "\n" << browser.logTail();
}

TEST_F(RealBrowserBridge, HeadlessFirefoxShowsTheBlockPageWithTheQuery) {
  ASSERT_TRUE(startFirefox(page));
  ASSERT_TRUE(tabShows("firefox", page, 60));
  ASSERT_TRUE(redirect("firefox"));
  // Firefox reports the tab at its moz-extension address; the bridge gives it back as the program's.
  EXPECT_TRUE(tabShows("firefox", blockPage + query, 20));
}

// Firefox holds a data: address of megabytes, more than the host reads of a report: the program
// sees its start and the focus check sends it away.
// The host passes on the start of an address longer than it takes (Chromium holds 2 MB); the
// focus check sends the tab away by that.
TEST_F(RealBrowserBridge, HeadlessChromiumReportsTheStartOfALongAddressAndItIsBlocked) {
  ASSERT_TRUE(startChromium(origin + "/long-web.html"));
  const std::string start = origin + "/news.html?q=";
  ASSERT_TRUE(
      focusCheckSendsAway("chromium", start + std::string(bridge::kMaxTabUrlBytes - start.size(), 'a')));
}

// Firefox holds a data: address of megabytes, more than the host reads of a report: the extension
// reports its start.
TEST_F(RealBrowserBridge, HeadlessFirefoxReportsTheStartOfALongAddressAndItIsBlocked) {
  ASSERT_TRUE(startFirefox(origin + "/long-data.html"));
  const std::string start = "data:text/plain,";
  ASSERT_TRUE(
      focusCheckSendsAway("firefox", start + std::string(bridge::kMaxTabUrlBytes - start.size(), 'a')));
}

}  // namespace
}  // namespace linuxhost
