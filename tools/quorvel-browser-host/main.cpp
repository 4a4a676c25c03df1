// The native-messaging host of Quorvel's browser extension (see native_host.h).
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/bridge/native_host.h"

int main(int argc, char** argv) {
  // A write to a browser or a program that has gone is an error to handle, not a death.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return bridge::runNativeHost(arguments, STDIN_FILENO, STDOUT_FILENO, {bridge::socketPath()});
}
