#include "gui_support.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <thread>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/window.h>

namespace quill::testing {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    loop->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
  }
  return true;
}

void Pump(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration * 2);
}

namespace {

// Runs xdotool, which sends real input through the X server's XTEST, and keeps
// the event loop going while it works.
void Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "xdotool could not be started";
    return;
  }
  int status = 0;
  PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20));
  Pump(std::chrono::milliseconds(50));
}

}  // namespace

void ClickOn(wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  // The middle: clear of neighbours that overlap an edge, and inside a
  // combo box's text field.
  const int x = r.x + r.width / 2, y = r.y + r.height / 2;
  Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  Pump(std::chrono::milliseconds(100));
}

void TypeInto(wxWindow* window, const std::string& text) {
  ClickOn(window);
  Xdotool({"key", "ctrl+a", "BackSpace"});
  if (!text.empty()) Xdotool({"type", "--delay", "30", text});
}

void PressKey(const std::string& key) { Xdotool({"key", key}); }

std::filesystem::path SaveScreenshot(wxWindow* window, const std::string& name) {
  const char* env = std::getenv("QUILL_ARTIFACTS");
  std::filesystem::path folder = env != nullptr ? env : "artifacts";
  std::filesystem::create_directories(folder);
  window->Refresh();
  window->Update();
  Pump(std::chrono::milliseconds(400));  // let the compositor catch up
  const wxRect r = window->GetScreenRect();
  wxBitmap bitmap(r.width, r.height);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  }
  std::filesystem::path file = folder / (name + ".png");
  bitmap.ConvertToImage().SaveFile(file.string(), wxBITMAP_TYPE_PNG);
  return file;
}

}  // namespace quill::testing
