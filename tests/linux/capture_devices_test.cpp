#include "platform/linux/capture_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shared/AVMonitor.h"
#include "platform/linux/linux_host.h"
#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/pulse_server.h"

namespace linuxhost {
namespace {

using testing::ChildProcess;
using testing::eventually;

constexpr uint32_t kFailed = 0xFFFFFFFF;
// No second attempt within a test: a server is found only by its socket being made.
constexpr PulseRetry kNoTimedRetry{250, 600000, 600000};

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.up()) << server.failure(); }

  uint32_t micId() {
    std::optional<os::CaptureDevice> mic = devices.defaultAudioInput();
    return mic ? mic->objectId : 0;
  }

  testing::TempEnv env;
  testing::PulseServer server{env};
  CaptureDevices devices;
};

TEST_F(SoundServerTest, SourcesAreTheInputsWithoutTheSinksMonitors) {
  std::vector<os::CaptureDevice> inputs = devices.audioDevices();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_NE(inputs[0].objectId, 0u);
  EXPECT_LT(inputs[0].objectId, kVideoIdBase);
  EXPECT_EQ(inputs[0].localizedName, "Null Input");

  std::optional<os::CaptureDevice> mic = devices.defaultAudioInput();
  ASSERT_TRUE(mic.has_value());
  EXPECT_EQ(mic->objectId, inputs[0].objectId);
  EXPECT_EQ(devices.isRunningSomewhere(mic->objectId), 0u);
}

TEST_F(SoundServerTest, AnotherProcessRecordingMakesTheSourceRunningUntilItEnds) {
  const uint32_t mic = micId();
  ASSERT_NE(mic, 0u);
  ChildProcess recorder = server.record("mic");
  ASSERT_TRUE(recorder.started()) << "cannot start parecord (package pulseaudio-utils)";
  EXPECT_TRUE(eventually([&] { return devices.isRunningSomewhere(mic) == 1; }))
      << testing::readFile(env.path("pulse/parecord.log"));
  recorder.stop();
  EXPECT_TRUE(eventually([&] { return devices.isRunningSomewhere(mic) == 0; }));
}

TEST_F(SoundServerTest, RecordingsOfOurOwnOrFromAnotherSourceDoNotCount) {
  const uint32_t mic = micId();
  ASSERT_NE(mic, 0u);
  ChildProcess monitorRecorder = server.record("out.monitor");
  ASSERT_TRUE(monitorRecorder.started());

  const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
  pa_buffer_attr small{};
  small.maxlength = static_cast<uint32_t>(-1);
  small.fragsize = 256;  // the default fragment is seconds long
  int error = 0;
  pa_simple* own =
      pa_simple_new(nullptr, "quorvel-test", PA_STREAM_RECORD, "mic", "own", &spec, nullptr, &small, &error);
  ASSERT_NE(own, nullptr) << pa_strerror(error);
  char buffer[256];
  ASSERT_EQ(pa_simple_read(own, buffer, sizeof buffer, &error), 0) << pa_strerror(error);

  // Both streams exist once the monitor's recorder is connected; the source still counts as idle.
  ASSERT_TRUE(eventually([&] { return server.captureStreams() == 2; }));
  EXPECT_EQ(devices.isRunningSomewhere(mic), 0u);
  pa_simple_free(own);
}

TEST_F(SoundServerTest, AServerThatIsGoneOrAnUnknownSourceCannotBeAsked) {
  EXPECT_EQ(devices.isRunningSomewhere(kVideoIdBase - 1), kFailed);
  const uint32_t mic = micId();
  ASSERT_NE(mic, 0u);
  server.stop();
  EXPECT_TRUE(eventually([&] { return devices.isRunningSomewhere(mic) == kFailed; }));
  EXPECT_TRUE(devices.audioDevices().empty());
  EXPECT_FALSE(devices.defaultAudioInput().has_value());
}

// Absent at the first question, in a folder that does not exist yet: the server is found when it
// makes its folder and its socket, with no attempt on a timer.
TEST(SoundServerAbsentTest, AServerThatStartsAfterTheFirstQuestionIsFound) {
  testing::TempEnv env;
  env.set("PULSE_SERVER", "unix:" + env.path("pulse/native"));
  CaptureDevices devices(VideoNodes(), kNoTimedRetry);
  EXPECT_TRUE(devices.audioDevices().empty());
  testing::PulseServer server{env};
  ASSERT_TRUE(server.up()) << server.failure();
  EXPECT_TRUE(eventually([&] { return devices.audioDevices().size() == 1; }));
  EXPECT_EQ(server.otherClients(), 1);
}

TEST(SoundServerAbsentTest, WithNoServerTheFirstQueryCannotAskAndEndsAtOnce) {
  testing::TempEnv env;
  env.set("PULSE_SERVER", "unix:" + env.path("nobody-listens"));
  CaptureDevices devices;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(devices.audioDevices().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(devices.isRunningSomewhere(1), kFailed);
  EXPECT_FALSE(devices.defaultAudioInput().has_value());
}

// The queries read what the watcher keeps: none of them reaches the server, whose one client we
// stay however often we ask; a server that comes back is found when its socket is made again.
TEST_F(SoundServerTest, OneConnectionServesEveryQueryAndAServerThatComesBackIsFoundAgain) {
  CaptureDevices quick(VideoNodes(), kNoTimedRetry);
  // The watcher connects on its own thread; on a loaded machine the first query may come first.
  ASSERT_TRUE(eventually([&] { return quick.audioDevices().size() == 1; }));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(quick.audioDevices().size(), 1u);
    EXPECT_EQ(quick.isRunningSomewhere(quick.defaultAudioInput().value_or(os::CaptureDevice{}).objectId), 0u);
  }
  EXPECT_EQ(server.otherClients(), 1);

  server.stop();
  EXPECT_TRUE(eventually([&] { return quick.audioDevices().empty(); }));
  testing::PulseServer again{env};
  ASSERT_TRUE(again.up()) << again.failure();
  EXPECT_TRUE(eventually([&] { return quick.audioDevices().size() == 1; }));
  EXPECT_EQ(again.otherClients(), 1);
}

TEST_F(SoundServerTest, QueriesFromSeveralThreadsShareTheOneConnection) {
  const uint32_t mic = micId();
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i)
        if (devices.audioDevices().size() == 1 && devices.isRunningSomewhere(mic) == 0) ++right;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(right.load(), 80);
  EXPECT_EQ(server.otherClients(), 1);
}

// Sources that come and go and a new default source, set on the running server, reach the answers.
TEST_F(SoundServerTest, ChangesOnTheRunningServerReachTheAnswers) {
  const uint32_t mic = micId();
  ASSERT_NE(mic, 0u);
  ASSERT_EQ(server.pactl({"load-module", "module-null-source", "source_name=second"}), 0)
      << "pactl (package pulseaudio-utils)";
  EXPECT_TRUE(eventually([&] { return devices.audioDevices().size() == 2; }));
  ASSERT_EQ(server.pactl({"set-default-source", "second"}), 0);
  EXPECT_TRUE(eventually([&] {
    std::optional<os::CaptureDevice> input = devices.defaultAudioInput();
    return input && input->objectId != mic;
  }));
  const uint32_t second = micId();
  ChildProcess recorder = server.record("second");
  ASSERT_TRUE(recorder.started());
  EXPECT_TRUE(eventually([&] { return devices.isRunningSomewhere(second) == 1; }));
  EXPECT_EQ(devices.isRunningSomewhere(mic), 0u);
  recorder.stop();

  ASSERT_EQ(server.pactl({"unload-module", "module-null-source"}), 0);
  EXPECT_TRUE(eventually([&] { return devices.audioDevices().empty(); }));
  EXPECT_EQ(devices.isRunningSomewhere(mic), kFailed);
  EXPECT_FALSE(devices.defaultAudioInput().has_value());
}

// The watcher's thread ends with the object, connected or waiting to connect again.
TEST_F(SoundServerTest, TheWatcherStopsAtOnce) {
  auto stopsAtOnce = [] {
    auto watched = std::make_unique<CaptureDevices>();
    watched->audioDevices();
    const auto start = std::chrono::steady_clock::now();
    watched.reset();
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500);
  };
  EXPECT_TRUE(stopsAtOnce());
  server.stop();
  EXPECT_TRUE(stopsAtOnce());
}

// Through the host as the program has it: the microphone probe turns on with a recording.
TEST_F(SoundServerTest, TheProgramsMicrophoneProbeSeesARecordingThroughTheHost) {
  LinuxHost host{""};
  os::Host::install(&host);
  EXPECT_FALSE(app::avmonitor()->isMicOn());
  ChildProcess recorder = server.record("mic");
  EXPECT_TRUE(eventually([] { return app::avmonitor()->isMicOn(); }));
  recorder.stop();
  EXPECT_TRUE(eventually([] { return !app::avmonitor()->isMicOn(); }));
  os::Host::install(nullptr);
}

TEST(ServerSocketsTest, TheSocketsLibpulseWouldTryAreWatchedAndOtherAddressesAreNot) {
  struct Case {
    const char* what;
    const char* server;
    const char* runtime;
    const char* xdg;
    std::vector<std::string> paths;
    bool unwatchable;
  };
  const Case cases[] = {
      {"the user's and the system's",
       nullptr,
       nullptr,
       "/run/user/7",
       {"/run/user/7/pulse/native", "/var/run/pulse/native"},
       false},
      {"a runtime path of its own",
       nullptr,
       "/tmp/rt",
       "/run/user/7",
       {"/tmp/rt/native", "/var/run/pulse/native"},
       false},
      {"no runtime folder named", nullptr, "", "", {"/var/run/pulse/native"}, true},
      {"one server named", "unix:/tmp/s/native", nullptr, "/run/user/7", {"/tmp/s/native"}, false},
      {"a list, a machine's prefix, a TCP server",
       "{abc}unix:/a/native /b/native tcp:host:4713",
       nullptr,
       nullptr,
       {"/a/native", "/b/native"},
       true},
      {"a host name alone", "soundbox", nullptr, nullptr, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServerSockets found = serverSockets(c.server, c.runtime, c.xdg);
    EXPECT_EQ(found.paths, c.paths);
    EXPECT_EQ(found.unwatchable, c.unwatchable);
  }
}

// A device folder of the test's own: regular files stand in for the nodes, which is all the /proc
// descriptor scan looks at.
class VideoNodesTest : public ::testing::Test {
 protected:
  VideoNodesTest() {
    std::filesystem::create_directories(env.path("dev"));
    for (const char* file : {"video0", "video10", "video2", "videox", "video", "vbi0"})
      std::ofstream(env.path("dev/") + file) << "";
    std::filesystem::create_directories(env.path("sys/video0"));
    std::ofstream(env.path("sys/video0/name")) << "Integrated Camera\n";
  }
  testing::TempEnv env;
  VideoNodes nodes{env.path("dev"), env.path("sys")};
};

TEST_F(VideoNodesTest, NodesAreTheVideoFilesInNumberOrderNamedFromSysfs) {
  std::vector<VideoNode> found = *nodes.nodes();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].number, 0u);
  EXPECT_EQ(found[0].name, "Integrated Camera");
  EXPECT_EQ(found[0].path, env.path("dev/video0"));
  EXPECT_EQ(found[1].number, 2u);
  EXPECT_EQ(found[1].name, "video2");
  EXPECT_EQ(found[2].number, 10u);
  EXPECT_TRUE(VideoNodes(env.path("nowhere")).nodes()->empty());
}

// The folder is watched: what comes and goes after the first listing is in the next one, and a
// folder that did not change answers the list it answered before.
TEST_F(VideoNodesTest, NodesThatComeAndGoAfterTheFirstListingAreSeen) {
  auto numbers = [&] {
    std::vector<unsigned> listed;
    for (const VideoNode& node : *nodes.nodes()) listed.push_back(node.number);
    return listed;
  };
  ASSERT_EQ(numbers(), (std::vector<unsigned>{0, 2, 10}));
  EXPECT_EQ(nodes.nodes(), nodes.nodes());
  std::ofstream(env.path("dev/video4")) << "";
  std::filesystem::rename(env.path("dev/video10"), env.path("dev/video11"));
  std::filesystem::remove(env.path("dev/video2"));
  std::ofstream(env.path("dev/vbi1")) << "";
  EXPECT_EQ(numbers(), (std::vector<unsigned>{0, 4, 11}));
  EXPECT_EQ(nodes.heldElsewhere(2), kFailed);
  EXPECT_EQ(nodes.heldElsewhere(4), 0u);
  ChildProcess holder({"sleep", "60"}, "/dev/null", env.path("dev/video4"));
  ASSERT_TRUE(holder.started());
  EXPECT_TRUE(eventually([&] { return nodes.heldElsewhere(4) == 1; }));
}

// A node made anew under its old name is the new one: its holders are the new node's.
TEST_F(VideoNodesTest, ANodeMadeAnewUnderItsNameIsWatchedAnew) {
  ChildProcess holder({"sleep", "60"}, "/dev/null", env.path("dev/video0"));
  ASSERT_TRUE(holder.started());
  EXPECT_TRUE(eventually([&] { return nodes.heldElsewhere(0) == 1; }));
  std::filesystem::remove(env.path("dev/video0"));
  std::ofstream(env.path("dev/video0")) << "";
  EXPECT_EQ(nodes.heldElsewhere(0), 0u);
  ChildProcess second({"sleep", "60"}, "/dev/null", env.path("dev/video0"));
  ASSERT_TRUE(second.started());
  EXPECT_TRUE(eventually([&] { return nodes.heldElsewhere(0) == 1; }));
  second.stop();
  EXPECT_EQ(nodes.heldElsewhere(0), 0u);
}

// The descriptor scan runs after the node is opened or closed, not at every question: a /proc of
// the test's own whose holder goes away unseen keeps the answer until the node's next close.
TEST_F(VideoNodesTest, ProcIsScannedAgainOnlyAfterTheNodeIsOpenedOrClosed) {
  const std::string fds = env.path("proc/4321/fd");
  std::filesystem::create_directories(fds);
  std::filesystem::create_symlink(env.path("dev/video0"), fds + "/3");
  VideoNodes watched{env.path("dev"), env.path("sys"), env.path("proc")};
  EXPECT_EQ(watched.heldElsewhere(0), 1u);
  EXPECT_EQ(watched.heldElsewhere(0), 1u);
  std::filesystem::remove(fds + "/3");
  EXPECT_EQ(watched.heldElsewhere(0), 1u);
  int fd = ::open(env.path("dev/video0").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(watched.heldElsewhere(0), 0u);
}

TEST_F(VideoNodesTest, ANodeHeldOpenByAnotherProcessIsInUseUntilItCloses) {
  EXPECT_EQ(nodes.heldElsewhere(0), 0u);
  ChildProcess holder({"sleep", "60"}, "/dev/null", env.path("dev/video0"));
  ASSERT_TRUE(holder.started());
  EXPECT_TRUE(eventually([&] { return nodes.heldElsewhere(0) == 1; }));
  EXPECT_EQ(nodes.heldElsewhere(2), 0u);
  holder.stop();
  EXPECT_EQ(nodes.heldElsewhere(0), 0u);
  EXPECT_EQ(nodes.heldElsewhere(7), kFailed);
}

TEST_F(VideoNodesTest, ANodeThisProcessHoldsNeverCounts) {
  int fd = ::open(env.path("dev/video2").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(nodes.heldElsewhere(2), 0u);
  ::close(fd);
}

TEST_F(VideoNodesTest, CaptureDevicesNameEachNodeAndAskAboutItByItsIdentifier) {
  CaptureDevices devices(nodes);
  std::vector<os::CaptureDevice> video = devices.videoDevices();
  ASSERT_EQ(video.size(), 3u);
  EXPECT_EQ(video[0].objectId, kVideoIdBase);
  EXPECT_EQ(video[0].localizedName, "Integrated Camera");
  EXPECT_EQ(video[2].objectId, kVideoIdBase + 10);
  ChildProcess holder({"sleep", "60"}, "/dev/null", env.path("dev/video10"));
  EXPECT_TRUE(eventually([&] { return devices.isRunningSomewhere(kVideoIdBase + 10) == 1; }));
  EXPECT_EQ(devices.isRunningSomewhere(kVideoIdBase), 0u);
  EXPECT_EQ(devices.isRunningSomewhere(0), kFailed);
}

}  // namespace
}  // namespace linuxhost
