// Reload cadence of the real window: it reloads a local page every 0.1 s for
// 600 ticks while the server records when each request arrives. The same run
// then drives the same reloads from a plain repeating wxTimer, the baseline.
//
// Lateness of tick k = time of load k - (S + k * interval), where S is when
// Start asked the engine for its own load: at the server, when each request
// arrives (so the engine's own latency is in it); in the program, when each
// load is asked of the engine. Printed: tick 1, tick 600,
// drift (600 - 1), and p50 / p99 / max of |lateness|.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/form1.h"
#include "http_server.h"
#include "timed_form.h"

namespace {

using Clock = std::chrono::steady_clock;
using quill::testing::HttpServer;

int Ticks() {
  const char* env = std::getenv("QUILL_BENCH_TICKS");
  return env != nullptr ? std::max(10, std::atoi(env)) : 600;
}
constexpr int kIntervalMs = 100;

struct Result {
  double first, last, p50, p99, max;  // ms
  double drift50;  // median of the last 50 ticks' lateness - median of the first 50
};

Result Measure(const std::vector<Clock::time_point>& arrivals, Clock::time_point start, int ticks) {
  std::vector<double> lateness;
  for (int k = 1; k <= ticks && k < static_cast<int>(arrivals.size()); ++k) {
    const auto ideal = start + std::chrono::milliseconds(k * kIntervalMs);
    lateness.push_back(std::chrono::duration<double, std::milli>(arrivals[k] - ideal).count());
  }
  Result r{};
  if (lateness.empty()) return r;
  r.first = lateness.front();
  r.last = lateness.back();
  const size_t n = std::min<size_t>(50, lateness.size());
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  r.drift50 = median({lateness.end() - n, lateness.end()}) -
              median({lateness.begin(), lateness.begin() + n});
  std::vector<double> magnitude;
  for (double l : lateness) magnitude.push_back(std::fabs(l));
  std::sort(magnitude.begin(), magnitude.end());
  auto pct = [&](double p) {
    return magnitude[std::min(magnitude.size() - 1, static_cast<size_t>(p * magnitude.size()))];
  };
  r.p50 = pct(0.50);
  r.p99 = pct(0.99);
  r.max = magnitude.back();
  return r;
}

void Print(const char* name, const Result& r) {
  std::printf("  %-22s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", name, r.first, r.last,
              r.last - r.first, r.drift50, r.p50, r.p99, r.max);
}

using quill::testing::TimedForm;

class Baseline : public wxTimer {
 public:
  explicit Baseline(TimedForm* form, std::wstring url) : form_(form), url_(std::move(url)) {}
  void Notify() override { form_->Navigate(url_); }

 private:
  TimedForm* form_;
  std::wstring url_;
};

}  // namespace

class BenchApp : public wxApp {
 public:
  bool OnInit() override {
    folder_ = std::filesystem::temp_directory_path() / "quill-bench-cadence";
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(folder_ / "url.txt");
    form_ = new TimedForm(folder_ / "url.txt");
    form_->RaiseLoad();
    form_->Show();
    ticks_ = Ticks();
    CallAfter([this] { RunOurs(); });
    return true;
  }

 private:
  // Waits on the event loop, without blocking it.
  void WaitThen(std::chrono::milliseconds delay, std::function<void()> next) {
    auto* timer = new wxTimer();
    timer->Bind(wxEVT_TIMER, [timer, next](wxTimerEvent&) {
      next();
      timer->Stop();
      wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->StartOnce(static_cast<int>(delay.count()));
  }

  void RunOurs() {
    form_->Combo1()->SetValue(server_.Url("/ours"));
    form_->Text1()->ChangeValue("0.1");
    WaitThen(std::chrono::seconds(2), [this] {
      form_->calls.clear();
      wxCommandEvent click(wxEVT_BUTTON, form_->CmdOK()->GetId());
      click.SetEventObject(form_->CmdOK());
      form_->CmdOK()->ProcessWindowEvent(click);
      WaitThen(std::chrono::milliseconds(ticks_ * kIntervalMs + 1000), [this] {
        wxCommandEvent stop(wxEVT_BUTTON, form_->CmdCancel()->GetId());
        stop.SetEventObject(form_->CmdCancel());
        form_->CmdCancel()->ProcessWindowEvent(stop);
        ours_ = Measure(server_.Times("/ours"), form_->calls.at(0), ticks_);
        ours_calls_ = Measure(form_->calls, form_->calls.at(0), ticks_);
        WaitThen(std::chrono::seconds(1), [this] { RunBaseline(); });
      });
    });
  }

  void RunBaseline() {
    const std::wstring url = wxString(server_.Url("/baseline")).ToStdWstring();
    baseline_ = std::make_unique<Baseline>(form_, url);
    form_->calls.clear();
    form_->Navigate(url);
    baseline_->Start(kIntervalMs);
    WaitThen(std::chrono::milliseconds(ticks_ * kIntervalMs + 1000), [this] {
      baseline_->Stop();
      const Result base = Measure(server_.Times("/baseline"), form_->calls.at(0), ticks_);
      const Result base_calls = Measure(form_->calls, form_->calls.at(0), ticks_);
      std::printf("cadence: %d ticks at %d ms; lateness in ms against Start + k * interval\n",
                  ticks_, kIntervalMs);
      std::printf("  %-22s %9s %9s %9s %9s %9s %9s %9s\n", "timer", "tick 1", "tick last", "drift",
                  "drift50", "p50", "p99", "max");
      std::printf("at the server (request arrives):\n");
      Print("Quillmere ReloadTimer", ours_);
      Print("repeating wxTimer", base);
      std::printf("in the program (load asked of the engine):\n");
      Print("Quillmere ReloadTimer", ours_calls_);
      Print("repeating wxTimer", base_calls);
      std::printf("requests: ours %d, baseline %d\n", server_.Count("/ours"),
                  server_.Count("/baseline"));
      std::fflush(stdout);
      form_->Destroy();
    });
  }

  HttpServer server_;
  std::filesystem::path folder_;
  TimedForm* form_ = nullptr;
  std::unique_ptr<Baseline> baseline_;
  Result ours_{}, ours_calls_{};
  int ticks_ = 600;
};

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
