// The cadence benchmark's web server, in a process of its own so that the
// programs measured don't share their event loop or their CPU time with it.
// Prints its port, then answers commands on standard input:
//   times PATH   one line per request for PATH: when it arrived, as
//                nanoseconds on the monotonic clock; then "end"
//   quit
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "http_server.h"

int main() {
  quill::testing::HttpServer server;
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  std::string command, path;
  while (std::cin >> command) {
    if (command == "quit") break;
    if (command != "times" || !(std::cin >> path)) continue;
    for (const auto& when : server.Times(path)) {
      std::printf("%lld\n",
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch())
                          .count()));
    }
    std::printf("end\n");
    std::fflush(stdout);
  }
  return 0;
}
