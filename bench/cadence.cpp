// Reload cadence, one run: loads URL every INTERVAL ms for TICKS ticks and
// prints when each load was asked of the engine (nanoseconds on the monotonic
// clock, one a line, Start's own load first). The server, in its own process,
// records when the requests arrive; bench/suite.py sets the two side by side.
//
//   bench_cadence quillmere URL INTERVAL_MS TICKS
//     the real window, started with 确定 as a user starts it;
//   bench_cadence floor URL INTERVAL_MS TICKS
//     the engine's floor: a bare web view with the same engine set-up, asked
//     to load on the most precise schedule this machine gives (a GLib timer a
//     little early, then a spin to the due time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glib.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/form1.h"
#include "app/web_engine.h"
#include "timed_form.h"

namespace {

using Clock = std::chrono::steady_clock;

void PrintTimes(const std::vector<Clock::time_point>& times) {
  for (const auto& t : times) {
    std::printf(
        "%lld\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count()));
  }
  std::fflush(stdout);
}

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

class Floor {
 public:
  Floor(quill::WebPane* view, std::wstring url, int interval_ms, int ticks)
      : view_(view), url_(std::move(url)), interval_(interval_ms), ticks_(ticks) {}

  void Start() {
    start_ = Clock::now();
    Load();
    ScheduleNext();
  }
  std::function<void()> done;
  std::vector<Clock::time_point> asked;

 private:
  void Load() {
    asked.push_back(Clock::now());
    view_->Load(url_);
  }
  Clock::time_point Due() const { return start_ + next_ * interval_; }
  void ScheduleNext() {
    // A GLib timer two milliseconds early, then a spin for the rest.
    const auto early = Due() - std::chrono::milliseconds(2) - Clock::now();
    const auto ms = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(early).count());
    g_timeout_add_full(G_PRIORITY_HIGH, static_cast<guint>(ms), &Floor::OnTimeout, this, nullptr);
  }
  static gboolean OnTimeout(gpointer data) {
    auto* self = static_cast<Floor*>(data);
    while (Clock::now() < self->Due()) {
    }
    self->Load();
    if (++self->next_ > self->ticks_) {
      self->done();
    } else {
      self->ScheduleNext();
    }
    return G_SOURCE_REMOVE;
  }

  quill::WebPane* view_;
  std::wstring url_;
  std::chrono::milliseconds interval_;
  int ticks_;
  int next_ = 1;
  Clock::time_point start_;
};

}  // namespace

class BenchApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc != 5) {
      std::fprintf(stderr, "usage: bench_cadence quillmere|floor URL INTERVAL_MS TICKS\n");
      return false;
    }
    mode_ = argv[1].ToStdString();
    url_ = argv[2];
    interval_ms_ = std::atoi(argv[3].c_str());
    ticks_ = std::atoi(argv[4].c_str());
    if (mode_ == "floor") {
      RunFloor();
    } else {
      RunQuillmere();
    }
    return true;
  }

 private:
  void RunFloor() {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Floor", wxDefaultPosition, wxSize(491, 371));
    pane_ = std::make_unique<quill::WebPane>(frame, wxDefaultPosition, frame->GetClientSize(),
                                             quill::WebPane::Events{});
    frame->Show();
    floor_ = std::make_unique<Floor>(pane_.get(), url_.ToStdWstring(), interval_ms_, ticks_);
    floor_->done = [this, frame] {
      WaitThen(std::chrono::milliseconds(500), [this, frame] {
        PrintTimes(floor_->asked);
        pane_.reset();
        frame->Destroy();
      });
    };
    WaitThen(std::chrono::seconds(2), [this] { floor_->Start(); });
  }

  void RunQuillmere() {
    folder_ = std::filesystem::temp_directory_path() / "quill-bench-cadence";
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(folder_ / "url.txt");
    form_ = new quill::testing::TimedForm(folder_ / "url.txt");
    form_->RaiseLoad();
    form_->Show();
    form_->Combo1()->SetValue(url_);
    form_->Text1()->ChangeValue(wxString::Format("%g", interval_ms_ / 1000.0));
    WaitThen(std::chrono::seconds(2), [this] {
      form_->calls.clear();
      Click(form_->CmdOK());
      // Stops just after the last tick is due.
      WaitThen(std::chrono::milliseconds(ticks_ * interval_ms_ + interval_ms_ / 2), [this] {
        Click(form_->CmdCancel());
        PrintTimes(form_->calls);
        form_->Destroy();
      });
    });
  }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
  }

  std::string mode_;
  wxString url_;
  int interval_ms_ = 100, ticks_ = 600;
  std::filesystem::path folder_;
  quill::testing::TimedForm* form_ = nullptr;
  std::unique_ptr<quill::WebPane> pane_;
  std::unique_ptr<Floor> floor_;
};

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
