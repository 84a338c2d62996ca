// The cadence benchmark's web server, in a process of its own so that the
// programs measured don't share their event loop or their CPU time with it.
// Prints its port, then answers commands on standard input:
//   times PATH      one line per request for PATH: when it arrived, as
//                   nanoseconds on the monotonic clock; then "end"
//   dashboard PATH  serves at PATH a page like the dashboards left running on
//                   wall screens: some thousands of elements built by script, a
//                   chart drawn on a canvas, a dozen images from this server and
//                   a fetch of new figures every 100 ms
//   quit
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "http_server.h"

namespace {

constexpr int kImages = 12;

const char kDashboard[] = R"(<html><head><title>dashboard</title><style>
td { font: 11px sans-serif; padding: 1px 4px; } img { width: 48px; height: 32px; }
</style></head><body>
<div id="figures">-</div><canvas id="chart" width="640" height="160"></canvas>
<div id="images"></div><table id="table"></table>
<script>
var images = document.getElementById("images");
for (var i = 0; i < 12; i++) {
  var image = document.createElement("img");
  image.src = "/img/" + i;
  images.appendChild(image);
}
var table = document.getElementById("table");
for (var r = 0; r < 250; r++) {
  var row = document.createElement("tr");
  for (var c = 0; c < 12; c++) {
    var cell = document.createElement("td");
    cell.textContent = ((r * 31 + c * 17) % 997) / 10;
    row.appendChild(cell);
  }
  table.appendChild(row);
}
var chart = document.getElementById("chart").getContext("2d");
chart.beginPath();
for (var x = 0; x < 640; x++) chart.lineTo(x, 80 + 60 * Math.sin(x / 23) * Math.cos(x / 71));
chart.stroke();
var figures = document.getElementById("figures");
setInterval(function() {
  fetch("/poll").then(function(r) { return r.text(); })
      .then(function(text) { figures.textContent = text.length + " " + Date.now(); });
}, 100);
</script></body></html>)";

std::string Image(int i) {
  const std::string hue = std::to_string(i * 30);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"32\">"
         "<rect width=\"48\" height=\"32\" fill=\"hsl(" +
         hue +
         ",60%,50%)\"/>"
         "<circle cx=\"24\" cy=\"16\" r=\"" +
         std::to_string(4 + i) + "\" fill=\"white\"/></svg>";
}

}  // namespace

int main() {
  quill::testing::HttpServer server;
  for (int i = 0; i < kImages; ++i) {
    server.SetPage("/img/" + std::to_string(i), Image(i), "Content-Type: image/svg+xml\r\n");
  }
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  std::string command, path;
  while (std::cin >> command) {
    if (command == "quit") break;
    if (!(std::cin >> path)) continue;
    if (command == "dashboard") {
      server.SetPage(path, kDashboard);
      continue;
    }
    if (command != "times") continue;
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
