/*
 * Serves HTTP on the loopback interface using one acceptor thread and one detached thread for each
 * connection. The acceptor counts connections in active_, so the destructor can wait for them.
 * mutex_ guards listen_fd_, the mode, the pages, the hits and the counters, which the test's
 * thread changes while connection threads read them. The atomic stopping_ is checked between short
 * polls: 20 ms in the acceptor and 200 ms while receiving. Refuse closes the listening socket, and
 * Resume listens again on the port kept in port_.
 */
#include "http_server.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quill::testing {

HttpServer::HttpServer() {
  // Listening comes first, so a bind failure throws from the constructor and port_ is set before
  // Url is used.
  Listen();
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
  // The order matters: joining the acceptor first means active_ can only fall, and the wait then
  // lets each connection thread see stopping_ and finish.
  stopping_ = true;
  acceptor_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0; });
}

void HttpServer::Listen() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // port_ is 0 on the first call, so the kernel picks a free port. Resume's later call asks for
  // that same port again.
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error(std::string("test server: ") + std::strerror(errno));
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Reads back the port that was actually bound.
  port_ = ntohs(addr.sin_port);
  std::lock_guard<std::mutex> lock(mutex_);
  listen_fd_ = fd;
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::AcceptLoop() {
  while (!stopping_) {
    int fd;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Read under the lock each round, because Refuse may close the socket meanwhile. While it is
      // -1, the loop sleeps in 5 ms steps.
      fd = listen_fd_;
    }
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the thread starts, so the destructor can't see zero while a connection is
      // being handed over.
      ++active_;
    }
    std::thread([this, client] {
      Serve(client);
      ::close(client);
      std::lock_guard<std::mutex> lock(mutex_);
      --active_;
      idle_.notify_all();
    }).detach();
  }
}

void HttpServer::Serve(int fd) {
  // Keep-alive: serve requests on this connection until the browser closes it.
  for (;;) {
    std::string request;
    char buffer[4096];
    // Collects bytes until the blank line that ends the headers. A request body is never read.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) {
        if (stopping_) return;
        continue;
      }
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    const auto when = std::chrono::steady_clock::now();
    size_t sp1 = request.find(' ');
    size_t sp2 = request.find(' ', sp1 + 1);
    // The text between the first two spaces, with any query kept. For example, "GET /page?x=1
    // HTTP/1.1" gives "/page?x=1", so Count and Times must be given the query too.
    std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    Mode mode;
    std::chrono::milliseconds delay;
    int number;
    std::string body, headers;
    bool refused = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      mode = mode_;
      delay = slow_delay_;
      // Raised for every request, including refused ones and those in an error mode.
      number = ++served_;
      auto page = pages_.find(path);
      if (page != pages_.end()) body = page->second.body, headers = page->second.headers;
      if (page != pages_.end() && !page->second.login.empty() &&
          request.find("\r\nAuthorization: " + page->second.login + "\r\n") == std::string::npos) {
        refused = true;
        body = "<html><body>login</body></html>";
        headers = "WWW-Authenticate: Basic realm=\"router\"\r\n";
      }
      // The time recorded is when the headers were complete, before any slow-mode delay.
      hits_.push_back({refused ? path + " 401" : path, when});
    }
    if (body.empty()) {
      body = "<html><head><title>page " + std::to_string(number) +
             "</title></head><body><h1 id=n>" + std::to_string(number) + "</h1></body></html>";
    }
    std::string status = refused ? "401 Unauthorized" : "200 OK";
    // kError500 overrides a 401 as well.
    if (mode == Mode::kError500) status = "500 Internal Server Error";
    if (mode == Mode::kSlow) {
      // Sleeps in 20 ms steps, so setting stopping_ cuts the delay short.
      for (auto waited = std::chrono::milliseconds(0); waited < delay && !stopping_;
           waited += std::chrono::milliseconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // A page set with a Content-Type of its own (an image) keeps it.
    const bool typed = headers.rfind("Content-Type:", 0) == 0;
    std::string response = "HTTP/1.1 " + status + "\r\n" +
                           (typed ? "" : "Content-Type: text/html; charset=utf-8\r\n") +
                           "Cache-Control: no-store\r\nConnection: keep-alive\r\n" + headers +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Content-Length still promises the whole body, but half of it is cut off. For example, a
    // 100-byte body sends only 50 bytes before the connection closes.
    if (mode == Mode::kCloseMidResponse) response.resize(response.size() - body.size() / 2);
    ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    if (mode == Mode::kCloseMidResponse) return;
  }
}

int HttpServer::Count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  // An exact match, so "/page" doesn't count "/page 401".
  for (const auto& hit : hits_) n += hit.path == path;
  return n;
}

std::vector<std::chrono::steady_clock::time_point> HttpServer::Times(
    const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::chrono::steady_clock::time_point> times;
  for (const auto& hit : hits_) {
    if (hit.path == path) times.push_back(hit.when);
  }
  return times;
}

int HttpServer::Served() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return served_;
}

void HttpServer::SetPage(const std::string& path, const std::string& body,
                         const std::string& headers) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_[path].body = body;
  // A login set earlier for the path is kept.
  pages_[path].headers = headers;
}

namespace {

// Turns each 3 bytes into 4 characters and pads a short last group with '='. For example, "ab"
// gives n = 0x616200, which becomes "YWI=".
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace

void HttpServer::RequireLogin(const std::string& path, const std::string& user_colon_password) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_[path].login = "Basic " + Base64(user_colon_password);
}

void HttpServer::SetMode(Mode mode, std::chrono::milliseconds slow_delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
  // Applies to every request whose headers complete from now on, including those on connections
  // already open.
  slow_delay_ = slow_delay;
}

void HttpServer::Refuse() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Connections already accepted go on being served.
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

void HttpServer::Resume() {
  if (listen_fd_ < 0) Listen();
}

}  // namespace quill::testing
