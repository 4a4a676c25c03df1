#pragma once
// HTTP requests. A completion runs on the network queue, exactly once; a request whose address
// does not form a URL completes synchronously, before send() returns. Every request has explicit
// time-outs (connect 10 s, whole transfer 30 s).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace os {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  double connectTimeout = 10;
  double totalTimeout = 30;
};

struct HttpResponse {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpResult {
  std::optional<HttpResponse> response;  // none: no HTTP response came
  std::optional<std::string> error;      // a transport error's description
};

using HttpCompletion = std::function<void(const HttpResult&)>;

// What a host provides: called only with a well-formed http or https URL.
class Network {
 public:
  virtual ~Network() = default;
  virtual void send(HttpRequest request, HttpCompletion completion) = 0;
};

// The program's entry point for requests (checks the URL, then hands over to the host).
void sendHttpRequest(HttpRequest request, HttpCompletion completion);

}  // namespace os
