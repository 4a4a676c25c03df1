/*
 * Checks over D-Bus how display-sleep assertions are taken and given back, and how other programs'
 * inhibitors are listed, with two private buses in place of the login's and the system's. Tests
 * put fake services on these buses or leave them out, then use InhibitingPower directly or through
 * the host. An assertion goes to the screen saver on the session bus, failing that to logind on
 * the system bus, and failing both is only recorded; the calls the services log show which way was
 * taken. The bus addresses come from the environment, so they must be set before the object under
 * test connects.
 */
#include "platform/linux/inhibiting_power.h"

#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/shared/power_assertions.h"
#include "platform/linux/linux_host.h"
#include "platform/os/value.h"
#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/private_bus.h"

namespace linuxhost {
namespace {

using testing::BusService;
using testing::ChildProcess;
using testing::eventually;
using testing::listeningSocket;
using testing::SlowBus;

// The handlers' replies must fit the out types declared in these descriptions: here one u, the
// cookie, for Inhibit, and nothing for UnInhibit.
const char* kScreenSaverXml =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";
// The h that Inhibit returns is an index into the descriptors sent beside the message, not a
// descriptor number. An entry of ListInhibitors holds what is inhibited, who does it, why, the
// mode, the user and the process, in that order.
const char* kLogindXml =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' "
    "direction='in'/>"
    "<arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
    "<method name='ListInhibitors'><arg type='a(ssssuu)' direction='out'/></method>"
    "</interface></node>";
// GetInhibitors gives object paths and nothing else, so each inhibitor costs further calls. That
// is what lets a session manager that stops answering draw a listing out.
const char* kSessionManagerXml =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='GetInhibitors'><arg type='ao' direction='out'/></method></interface></node>";
const char* kInhibitorXml =
    "<node><interface name='org.gnome.SessionManager.Inhibitor'>"
    "<method name='GetAppId'><arg type='s' direction='out'/></method>"
    "<method name='GetFlags'><arg type='u' direction='out'/></method>"
    "<method name='GetClientId'><arg type='o' direction='out'/></method></interface></node>";
// The process behind a GNOME inhibitor is two steps away: GetClientId on the inhibitor names an
// object of this kind, and GetUnixProcessId on that object gives the number.
const char* kClientXml =
    "<node><interface name='org.gnome.SessionManager.Client'>"
    "<method name='GetUnixProcessId'><arg type='u' direction='out'/></method></interface></node>";

// No process has this number.
constexpr uint32_t kGonePid = 2147483632u;

// A session bus and a bus in the system bus's place, both the test's own.
class PowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.up()) << session.failure();
    ASSERT_TRUE(system.up()) << system.failure();
    env.set("DBUS_SESSION_BUS_ADDRESS", session.address());
    env.set("DBUS_SYSTEM_BUS_ADDRESS", system.address());
  }
  // No socket is ever made at this path, so connecting fails at once, and the machine's real
  // system bus is not reached instead.
  void noSystemBus() { env.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + env.path("no-such.bus")); }

  std::unique_ptr<BusService> screenSaver() {
    auto service = std::make_unique<BusService>(
        session.address(), "org.freedesktop.ScreenSaver",
        std::vector<BusService::Object>{{"/org/freedesktop/ScreenSaver", kScreenSaverXml}},
        [this](const std::string&, const std::string& method, GVariant*, GDBusMethodInvocation* call) {
          if (method == "Inhibit")
            g_dbus_method_invocation_return_value(call, g_variant_new("(u)", nextCookie++));
          else
            g_dbus_method_invocation_return_value(call, nullptr);
        });
    EXPECT_TRUE(service->up()) << service->failure();
    return service;
  }

  // logind's manager: Inhibit hands out the write end of a pipe whose read end it keeps;
  // ListInhibitors answers `inhibitors` (GVariant text of an a(ssssuu)).
  std::unique_ptr<BusService> logind(std::string inhibitors = "@a(ssssuu) []") {
    auto service = std::make_unique<BusService>(
        system.address(), "org.freedesktop.login1",
        std::vector<BusService::Object>{{"/org/freedesktop/login1", kLogindXml}},
        [this, inhibitors](const std::string&, const std::string& method, GVariant*,
                           GDBusMethodInvocation* call) {
          if (method == "ListInhibitors") {
            // Giving the type lets a bare 0 in the text be read as the unsigned number the
            // signature wants, and lets an empty list parse. The tuple around the list is needed
            // because a D-Bus reply carries its out arguments as one.
            GVariant* list =
                g_variant_parse(G_VARIANT_TYPE("a(ssssuu)"), inhibitors.c_str(), nullptr, nullptr, nullptr);
            g_dbus_method_invocation_return_value(call, g_variant_new_tuple(&list, 1));
            return;
          }
          int ends[2];
          if (pipe(ends) != 0) {
            g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "pipe");
            return;
          }
          // The read end stays with the test, where pipeClosed watches it.
          heldPipe = ends[0];
          GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the write end
          // The 0 is the write end's index in fds, where it is the sole entry.
          g_dbus_method_invocation_return_value_with_unix_fd_list(call, g_variant_new("(h)", 0), fds);
          // The list owns the write end. Were this reference kept, this process would hold that
          // end open, and the pipe would never hang up when the assertion is released.
          g_object_unref(fds);
        });
    EXPECT_TRUE(service->up()) << service->failure();
    return service;
  }

  // Whether every write end of logind's pipe has closed.
  bool pipeClosed() {
    // A time-out of 0 looks without waiting. Nothing is ever written to the pipe, so what poll can
    // report is the hang-up, which comes once no write end is open anywhere.
    pollfd p{heldPipe.load(), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
  }

  // Declared before the buses because both are built from it; it is therefore also destroyed after
  // them.
  testing::TempEnv env;
  testing::PrivateBus session{env, "session"};
  testing::PrivateBus system{env, "system"};
  // A test's first Inhibit gets 7 and its second 8, the numbers that the expected UnInhibit calls
  // name.
  std::atomic<uint32_t> nextCookie{7};
  // Stays -1 until logind's Inhibit is called. poll ignores a negative descriptor, so pipeClosed
  // is false until then.
  std::atomic<int> heldPipe{-1};
};

TEST_F(PowerTest, TheScreenSaverInhibitsWithOurNameAndUnInhibitsWithItsCookie) {
  auto saver = screenSaver();
  auto power = std::make_unique<InhibitingPower>();
  uint32_t first = power->createAssertion("NoDisplaySleepAssertion", 255, "Reason for activity");
  uint32_t second = power->createAssertion("NoDisplaySleepAssertion", 255, "Another reason");
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(power->heldBy(first), InhibitingPower::Way::ScreenSaver);
  power->releaseAssertion(first);
  power->releaseAssertion(first);   // released already: nothing
  power->releaseAssertion(999999);  // never made: nothing
  EXPECT_FALSE(power->heldBy(first).has_value());
  // Three releases, one UnInhibit: the repeated release and the unknown number sent nothing.
  // Cookie 7 is the first assertion's; the second still holds 8.
  EXPECT_EQ(saver->calls(),
            (std::vector<std::string>{"Inhibit ('Quorvel', 'Reason for activity')",
                                      "Inhibit ('Quorvel', 'Another reason')", "UnInhibit (7,)"}));
  power.reset();  // what is still held goes with the program
  EXPECT_EQ(saver->calls().back(), "UnInhibit (8,)");
}

// A busy login's session bus, slower to let a connection in than one call may take: the first
// assertion still reaches the screen saver, and the next calls go on the connection made.
TEST_F(PowerTest, TheFirstAssertionOnASlowBusStillReachesTheScreenSaver) {
  auto saver = screenSaver();
  // Lets a connection in only after twice the time one call may take, so connecting has to have a
  // longer limit of its own. The screen saver joined the session bus directly and is not slowed.
  SlowBus slow(env.path("slow.bus"), env.path("session.bus"),
               std::chrono::milliseconds(2 * kBusCallTimeoutMs));
  ASSERT_TRUE(slow.up());
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.path("slow.bus"));
  InhibitingPower power;
  ::testing::internal::CaptureStderr();
  uint32_t id = power.createAssertion("NoDisplaySleepAssertion", 255, "Reason for activity");
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(power.heldBy(id), InhibitingPower::Way::ScreenSaver) << said;
  power.releaseAssertion(id);
  EXPECT_EQ(saver->calls(),
            (std::vector<std::string>{"Inhibit ('Quorvel', 'Reason for activity')", "UnInhibit (7,)"}));
}

// As the program's timed count takes and gives back its assertion, through the host.
TEST_F(PowerTest, TheProgramsAssertionReachesTheScreenSaverThroughTheHost) {
  auto saver = screenSaver();
  // The app functions take no host and find the installed one, so it is installed before them and
  // taken out before it is destroyed.
  LinuxHost host{""};
  os::Host::install(&host);
  app::createDisplaySleepAssertion();
  app::releaseDisplaySleepAssertion();
  os::Host::install(nullptr);
  EXPECT_EQ(saver->calls(),
            (std::vector<std::string>{"Inhibit ('Quorvel', 'Reason for activity')", "UnInhibit (7,)"}));
}

TEST_F(PowerTest, WithoutTheScreenSaverLogindsIdleInhibitorIsHeldUntilTheRelease) {
  // With no screen saver started, its name has no owner on the session bus, and the call there
  // fails although the bus itself is up.
  auto manager = logind();
  InhibitingPower power;
  uint32_t id = power.createAssertion("NoDisplaySleepAssertion", 255, "Reason for activity");
  EXPECT_EQ(power.heldBy(id), InhibitingPower::Way::Logind);
  EXPECT_EQ(manager->calls(),
            (std::vector<std::string>{"Inhibit ('idle', 'Quorvel', 'Reason for activity', 'block')"}));
  // Without a pipe the next check would pass for the wrong reason, as pipeClosed is false for -1
  // as well.
  ASSERT_GE(heldPipe.load(), 0);
  EXPECT_FALSE(pipeClosed());
  power.releaseAssertion(id);
  // No release call goes to logind: closing the descriptor is the release. The hang-up may take a
  // moment to be seen, so it is waited for.
  EXPECT_TRUE(eventually([&] { return pipeClosed(); }, 2));
  close(heldPipe);
}

TEST_F(PowerTest, WhereNeitherAnswersTheAssertionIsRecordedAndTheErrorSaysSoOnce) {
  // The session bus still runs but has no screen saver on it, so both ways fail, each for a
  // different reason.
  noSystemBus();
  InhibitingPower power;
  ::testing::internal::CaptureStderr();
  uint32_t first = power.createAssertion("NoDisplaySleepAssertion", 255, "Reason for activity");
  uint32_t second = power.createAssertion("NoDisplaySleepAssertion", 255, "Reason for activity");
  std::string said = ::testing::internal::GetCapturedStderr();
  // An assertion that nothing holds still gets a number of its own, so a caller can release it
  // like any other.
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(power.heldBy(second), InhibitingPower::Way::Recorded);
  const std::string line = "quorvel: the display cannot be kept awake";
  ASSERT_NE(said.find(line), std::string::npos) << said;
  // Searches again from one past the first match; two assertions failed, but the line may stand
  // there once. The ASSERT before it matters: npos + 1 is 0, which would start the search over.
  EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;
  power.releaseAssertion(first);
  EXPECT_FALSE(power.heldBy(first).has_value());
}

TEST_F(PowerTest, OtherProcessesIdleAndSleepInhibitorsComeByProcess) {
  // A holder whose process name is a meeting application's.
  std::filesystem::copy_file("/bin/sleep", env.path("zoom.us"));
  // The kernel names a process after the file it executes, so a copy of sleep called zoom.us
  // passes for the meeting application.
  ChildProcess holder({env.path("zoom.us"), "60"}, "/dev/null");
  ASSERT_TRUE(holder.started());
  const std::string pid = std::to_string(holder.pid());
  // Until the child has executed the copy it does not carry that name, and the listing would read
  // the wrong one.
  ASSERT_TRUE(eventually([&] { return testing::readFile("/proc/" + pid + "/comm") == "zoom.us\n"; }));
  const std::string gone = std::to_string(kGonePid);
  // Of these five entries three should be listed. The delayer is left out for its mode, since it
  // delays and does not block, and the updater because shutdown is neither idle nor sleep.
  // 'handle-lid-switch:idle' counts because idle is one of its parts between colons.
  auto manager = logind("[('idle', 'Zoom', 'In a meeting', 'block', 0, " + pid +
                        "),"
                        " ('sleep', 'backup', 'Copying', 'block', 0, " +
                        gone +
                        "),"
                        " ('sleep:idle', 'delayer', 'Saving', 'delay', 0, " +
                        gone +
                        "),"
                        " ('shutdown', 'updater', 'Installing', 'block', 0, " +
                        gone +
                        "),"
                        " ('handle-lid-switch:idle', 'teams', 'Call', 'block', 0, " +
                        gone + ")]");
  BusService gnome(
      session.address(), "org.gnome.SessionManager",
      {{"/org/gnome/SessionManager", kSessionManagerXml},
       {"/org/gnome/SessionManager/Inhibitor1", kInhibitorXml},
       {"/org/gnome/SessionManager/Inhibitor2", kInhibitorXml},
       {"/org/gnome/SessionManager/Inhibitor3", kInhibitorXml},
       {"/org/gnome/SessionManager/Client1", kClientXml}},
      [](const std::string& path, const std::string& method, GVariant*, GDBusMethodInvocation* call) {
        const char n = path.back();  // 1: idle, with a client; 2: log-out only; 3: suspend
        // The flags are bits: 8 is idle, 4 suspend, 1 log-out, so Inhibitor2 must not show up in
        // the listing. A client path of "/" stands for no client, which leaves Inhibitor3 without
        // a process to ask about.
        GVariant* value = nullptr;
        if (method == "GetInhibitors")
          value = g_variant_parse(G_VARIANT_TYPE("(ao)"),
                                  "([objectpath '/org/gnome/SessionManager/Inhibitor1', "
                                  "'/org/gnome/SessionManager/Inhibitor2', "
                                  "'/org/gnome/SessionManager/Inhibitor3'],)",
                                  nullptr, nullptr, nullptr);
        else if (method == "GetFlags")
          value = g_variant_new("(u)", n == '1' ? 8u : n == '2' ? 1u : 4u);
        else if (method == "GetAppId")
          value = g_variant_new("(s)", n == '1' ? "teams" : n == '2' ? "editor" : "backup");
        else if (method == "GetClientId")
          value = g_variant_new("(o)", n == '1' ? "/org/gnome/SessionManager/Client1" : "/");
        else if (method == "GetUnixProcessId")
          value = g_variant_new("(u)", 4242u);
        g_dbus_method_invocation_return_value(call, value);
      });
  ASSERT_TRUE(gnome.up()) << gnome.failure();

  auto entry = [](const char* type, const char* name) {
    return os::Value::dict(
        {{"AssertionTrueType", os::Value::string(type)}, {"Process Name", os::Value::string(name)}});
  };
  const char* display = "PreventUserIdleDisplaySleep";
  const char* systemSleep = "PreventUserIdleSystemSleep";
  // Keyed by process number, with idle listed as display sleep and sleep or suspend as system
  // sleep. The living holder appears under its process name, zoom.us, not under the 'Zoom' given
  // to logind. No process has the gone number, so logind's own names stand there. GNOME's entries
  // carry their application id: teams under its client's 4242, and backup, which has no client,
  // under 0.
  os::Value expected = os::Value::dict({
      {pid, os::Value::array({entry(display, "zoom.us")})},
      {gone, os::Value::array({entry(systemSleep, "backup"), entry(display, "teams")})},
      {"4242", os::Value::array({entry(display, "teams")})},
      {"0", os::Value::array({entry(systemSleep, "backup")})},
  });
  InhibitingPower power;
  std::optional<os::Value> byProcess = power.assertionsByProcess();
  ASSERT_TRUE(byProcess.has_value());
  // Compared as JSON text, so the order of the entries under one process counts as well.
  EXPECT_EQ(os::valueToJson(*byProcess).dump(), os::valueToJson(expected).dump());

  // The program's meeting check, through the host, reads the meeting application's inhibitor.
  LinuxHost host{""};
  os::Host::install(&host);
  EXPECT_TRUE(app::isPreventUserIdleDisplaySleepOn());
  os::Host::install(nullptr);
}

// A bus whose socket takes connections but never answers: every step gives up within its time-out.
TEST_F(PowerTest, BusesThatNeverAnswerHoldACallerOnlyForTheirTimeOuts) {
  const std::string path = env.path("silent.bus");
  int silent = listeningSocket(path);
  ASSERT_GE(silent, 0);
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
  // Both addresses lead to the same silent socket, so neither way of holding an assertion and
  // neither list can be had.
  env.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path);

  InhibitingPower power;
  const auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  uint32_t id = power.createAssertion("NoDisplaySleepAssertion", 255, "Reason for activity");
  ::testing::internal::GetCapturedStderr();
  // With neither bus answering there is no value at all, which is not the same as an empty list.
  EXPECT_FALSE(power.assertionsByProcess().has_value());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(power.heldBy(id), InhibitingPower::Way::Recorded);
  // Two connection attempts for the assertion, two within the listing's budget; not GLib's 25 s.
  EXPECT_LT(seconds, (2 * kBusConnectTimeoutMs + 2 * kInhibitorListMs) / 1000.0 + 1.0);
  close(silent);
}

// A session manager that lists many inhibitors and then answers nothing about them holds the
// listing for its budget only; logind's list comes whole.
TEST_F(PowerTest, ASessionManagerThatStopsAnsweringHoldsTheListingOnlyForItsBudget) {
  const std::string gone = std::to_string(kGonePid);
  auto manager = logind("[('idle', 'teams', 'Call', 'block', 0, " + gone + ")]");
  std::vector<BusService::Object> objects{{"/org/gnome/SessionManager", kSessionManagerXml}};
  std::string list = "([";
  // Builds the text of a tuple that holds one array of twenty object paths, and adds each path as
  // an object of the service, so that calls to it arrive and are left hanging.
  for (int i = 1; i <= 20; ++i) {
    const std::string path = "/org/gnome/SessionManager/Inhibitor" + std::to_string(i);
    objects.push_back({path, kInhibitorXml});
    list += std::string(i > 1 ? ", " : "") + "objectpath '" + path + "'";
  }
  list += "],)";
  std::mutex mutex;
  std::vector<GDBusMethodInvocation*> unanswered;
  BusService gnome(
      session.address(), "org.gnome.SessionManager", objects,
      [&](const std::string&, const std::string& method, GVariant*, GDBusMethodInvocation* call) {
        if (method == "GetInhibitors") {
          g_dbus_method_invocation_return_value(
              call, g_variant_parse(G_VARIANT_TYPE("(ao)"), list.c_str(), nullptr, nullptr, nullptr));
          return;
        }
        // Calls about single inhibitors are put aside without a reply, so each caller waits until
        // its own limit runs out.
        std::lock_guard<std::mutex> lock(mutex);
        unanswered.push_back(call);
      });
  ASSERT_TRUE(gnome.up()) << gnome.failure();

  InhibitingPower power;
  const auto start = std::chrono::steady_clock::now();
  std::optional<os::Value> byProcess = power.assertionsByProcess();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(byProcess.has_value());
  // Just logind's entry is expected: GNOME inhibitors about which nothing could be learned are
  // left out, and they do not spoil the rest of the result.
  EXPECT_EQ(
      os::valueToJson(*byProcess).dump(),
      R"({")" + gone + R"(":[{"AssertionTrueType":"PreventUserIdleDisplaySleep","Process Name":"teams"}]})");
  // Twenty waits of a quarter second would come to five seconds, so staying under two shows one
  // budget for the whole listing.
  EXPECT_LT(seconds, 2.0);  // not a quarter second for each of the twenty
  // Answering an invocation also frees it, so the calls put aside get an error here, after the
  // listing has been timed.
  std::lock_guard<std::mutex> lock(mutex);
  for (GDBusMethodInvocation* call : unanswered)
    g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "late");
}

TEST_F(PowerTest, OneListIsEnoughAndNoneIsNone) {
  {
    // logind answers with an empty list while the session bus has no session manager. One answer
    // is enough for a result, and with nothing in it that result is "{}".
    auto manager = logind();
    std::optional<os::Value> byProcess = InhibitingPower().assertionsByProcess();
    ASSERT_TRUE(byProcess.has_value());
    EXPECT_EQ(os::valueToJson(*byProcess).dump(), "{}");
  }
  // Now neither list can be had, and the result is no value: a caller can tell that nobody could
  // be asked from nobody inhibiting.
  noSystemBus();
  EXPECT_FALSE(InhibitingPower().assertionsByProcess().has_value());
}

}  // namespace
}  // namespace linuxhost
