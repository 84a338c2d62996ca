// A small HTTP server on 127.0.0.1 for the GUI tests and benchmarks: serves a
// page that names the request's number, records when each request arrived,
// and can misbehave on purpose.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

class HttpServer {
 public:
  enum class Mode { kNormal, kError500, kSlow, kCloseMidResponse };

  HttpServer();  // listens on an ephemeral port
  ~HttpServer();

  int port() const { return port_; }
  std::string Url(const std::string& path = "/page") const;

  // Requests for `path` (others, such as /favicon.ico, aren't counted).
  int Count(const std::string& path = "/page") const;
  std::vector<std::chrono::steady_clock::time_point> Times(const std::string& path = "/page") const;

  // How many responses were started, so the number on the last page served.
  int Served() const;

  // Serves `body` as HTML for `path` from now on, with `headers` (whole header
  // lines, each ending in CR LF) added to the response; headers that start
  // with a Content-Type line serve it as that type instead.
  void SetPage(const std::string& path, const std::string& body, const std::string& headers = "");

  // From now on `path` asks for HTTP basic authentication as `user_colon_password`:
  // a request without it is answered 401 and counted as `path` + " 401".
  void RequireLogin(const std::string& path, const std::string& user_colon_password);

  void SetMode(Mode mode, std::chrono::milliseconds slow_delay = std::chrono::seconds(3));
  // Stops listening, so connections are refused, and starts again on the same port.
  void Refuse();
  void Resume();

 private:
  void Listen();
  void AcceptLoop();
  void Serve(int fd);

  int port_ = 0;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int active_ = 0;
  Mode mode_ = Mode::kNormal;
  std::chrono::milliseconds slow_delay_{3000};
  struct Hit {
    std::string path;
    std::chrono::steady_clock::time_point when;
  };
  std::vector<Hit> hits_;
  struct Page {
    std::string body, headers;
    std::string login;  // "Basic ..." as the Authorization header must give it; "" for none
  };
  std::map<std::string, Page> pages_;
  int served_ = 0;
};

}  // namespace quill::testing
