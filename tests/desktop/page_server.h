#pragma once
// Pages served by a test on 127.0.0.1, each server its own origin.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace desktoptest {

class PageServer {
 public:
  explicit PageServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    // A connection the engine keeps open would hold the stop for the keep-alive's time-out.
    server_.set_keep_alive_max_count(1);
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stopped only once it listens, or the stop could come first and the listen never end.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  int port = 0;

 private:
  httplib::Server server_;
  std::thread thread_;
};

inline void page(httplib::Server& s, const std::string& path, std::string html) {
  s.Get(path, [html](const httplib::Request&, httplib::Response& r) { r.set_content(html, "text/html"); });
}

}  // namespace desktoptest
