#pragma once
// A PulseAudio server of the test's own: a null sink ("out", whose monitor is "out.monitor") and a
// null source ("mic", the default source), on a Unix socket in the test's temporary folder, with
// PULSE_SERVER and PULSE_RUNTIME_PATH pointing at it. Running it as root is allowed (with a warning
// of its own). And a recording client of the test's own (parecord to /dev/null), and pactl.
#include <pulse/pulseaudio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost::testing {

class PulseServer {
 public:
  explicit PulseServer(TempEnv& env) : folder_(env.path("pulse")) {
    std::filesystem::create_directories(folder_ + "/runtime");
    socket_ = folder_ + "/native";
    std::ofstream(folder_ + "/server.pa")
        << "load-module module-null-sink sink_name=out\n"
           "load-module module-null-source source_name=mic\n"
           "load-module module-native-protocol-unix auth-anonymous=1 socket="
        << socket_ << "\nset-default-source mic\n";
    env.set("PULSE_RUNTIME_PATH", folder_ + "/runtime");
    env.set("PULSE_SERVER", "unix:" + socket_);
    env.unset("PULSE_SINK");
    env.unset("PULSE_SOURCE");
    server_ = ChildProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                            "--system=false", "--log-target=stderr", "-F", folder_ + "/server.pa"},
                           log());
    up_ =
        server_.started() && eventually([this] { return !server_.running() || answers(); }, 15) && answers();
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool up() const { return up_; }
  // Why up() is false.
  std::string failure() const {
    if (!server_.started()) return "cannot start pulseaudio (package pulseaudio)";
    return "pulseaudio did not answer on " + socket_ + "; its log: " + readFile(log());
  }
  std::string log() const { return folder_ + "/server.log"; }
  void stop() { server_.stop(); }

  // A recording client (parecord) from `source` to /dev/null.
  ChildProcess record(const std::string& source) {
    return ChildProcess({"parecord", "--device=" + source, "/dev/null"}, folder_ + "/parecord.log");
  }

  // Runs pactl with `arguments` against this server; its exit status, -1 when it cannot run.
  int pactl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> words{"pactl"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "pactl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // How many capture streams the server has; -1 when it does not answer within a second.
  int captureStreams() const {
    return count([](pa_context* c, int* n) {
      return pa_context_get_source_output_info_list(
          c,
          [](pa_context*, const pa_source_output_info* i, int, void* d) {
            *static_cast<int*>(d) += i != nullptr;
          },
          n);
    });
  }
  // How many clients are connected, besides the one that asks; -1 as above.
  int otherClients() const {
    int all = count([](pa_context* c, int* n) {
      return pa_context_get_client_info_list(
          c,
          [](pa_context*, const pa_client_info* i, int, void* d) { *static_cast<int*>(d) += i != nullptr; },
          n);
    });
    return all < 0 ? all : all - 1;
  }

 private:
  bool answers() const { return captureStreams() >= 0; }

  // Counts what `list` lists, on a connection of its own.
  template <typename List>
  int count(List list) const {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "probe");
    int n = -1;
    pa_operation* listing = nullptr;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      for (int i = 0; i < 200 && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); ++i) {
        if (!listing && pa_context_get_state(context) == PA_CONTEXT_READY) {
          n = 0;
          listing = list(context, &n);
        }
        if (listing && pa_operation_get_state(listing) != PA_OPERATION_RUNNING) break;
        pa_mainloop_iterate(loop, 0, nullptr);
        usleep(5000);
      }
    }
    bool done = listing && pa_operation_get_state(listing) == PA_OPERATION_DONE;
    if (listing) pa_operation_unref(listing);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return done ? n : -1;
  }

  std::string folder_;
  std::string socket_;
  ChildProcess server_;
  bool up_ = false;
};

}  // namespace linuxhost::testing
