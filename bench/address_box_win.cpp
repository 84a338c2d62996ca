// Times the address box on Windows, where it is the system's combo box:
// filling it with N addresses in one step, and opening its list until the
// list has painted. Writes one line per run: "lines fill_ms open_ms".
//   bench_address_box.exe OUT.txt RUNS N...
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "app/address_box.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }

  // The timings, instead of an event loop; the exit status says they ran.
  int OnRun() override {
    if (argc < 4) return 2;
    FILE* out = _wfopen(argv[1].wc_str(), L"w");
    if (out == nullptr) return 1;
    const long runs = std::wcstol(argv[2].wc_str(), nullptr, 10);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(640, 480));
    auto* panel = new wxPanel(frame);
    frame->Show();
    for (int arg = 3; arg < argc; ++arg) {
      const long lines = std::wcstol(argv[arg].wc_str(), nullptr, 10);
      wxArrayString entries;
      entries.reserve(static_cast<size_t>(lines));
      for (long i = 0; i < lines; ++i)
        entries.push_back(wxString::Format("http://host.example/path/%ld", i));
      for (long run = 0; run < runs; ++run) {
        auto* box = new quill::AddressBox(panel, wxPoint(16, 16), wxSize(409, 20));
        wxYield();
        auto start = std::chrono::steady_clock::now();
        box->AppendEntries(entries);
        const double fill = MsSince(start);

        const HWND combo = static_cast<HWND>(box->GetHWND());
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        GetComboBoxInfo(combo, &info);
        start = std::chrono::steady_clock::now();
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        RedrawWindow(info.hwndList, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        const double open = MsSince(start);
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);

        std::fprintf(out, "%ld %.1f %.1f\n", lines, fill, open);
        std::fflush(out);
        box->Destroy();
        wxYield();
      }
    }
    std::fclose(out);
    frame->Destroy();
    return 0;
  }
};

}  // namespace

wxIMPLEMENT_APP(BenchApp);
