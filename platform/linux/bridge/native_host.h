#pragma once
// quorvel-browser-host: started by the browser for our extension, it relays the extension's
// messages to the running program over the program's bridge socket and the program's back.
//  - Only our own extension is served: any other caller gets one error message and exit 1.
//  - Each message is handled as host_messages.h says: a report is passed on within the program's
//    limits, a message it cannot take is answered with an error message; the host goes on.
//  - While the program is not running (or its socket is not the user's own) each report is
//    answered {"type":"status","connected":false}; the socket is tried again every
//    `retryMillis`. On connecting the host says hello and passes on the last tab report.
//  - It ends (0) when the browser closes its standard input.
#include <string>
#include <vector>

namespace bridge {

struct NativeHostOptions {
  std::string socketPath;
  int retryMillis = 2000;
};

int runNativeHost(const std::vector<std::string>& arguments, int in, int out,
                  const NativeHostOptions& options);

}  // namespace bridge
