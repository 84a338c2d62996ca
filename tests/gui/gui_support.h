// The real window in a running toolkit, for the GUI tests: event pumping with
// time-outs, and real mouse and keyboard input through the X server.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <sys/types.h>
#include <vector>

#include "tests/wx_printer.h"

class wxWindow;
class wxPoint;
class wxRect;

namespace quill::testing {

// Runs the event loop until `done` holds or the time runs out; returns `done()`.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the event loop for a while.
void Pump(std::chrono::milliseconds duration);

// Real input, as a user gives it.
void ClickOn(wxWindow* window);
// Clicks mouse `button` (1 left, 3 right) at a point on the screen.
void ClickAt(const wxPoint& where, int button);
void TypeInto(wxWindow* window, const std::string& text);  // replaces its text
void PressKey(const std::string& key);                     // an X key name: "0", "Return"
// Presses the mouse at `from` (on the screen) and lets go over the middle
// of `window`, as a drag and drop.
void DragTo(const wxPoint& from, wxWindow* window);

// Runs a command and returns its standard output.
std::string Capture(std::vector<std::string> argv);
// The X window of a top-level window.
unsigned long NativeWindowId(wxWindow* window);
// Where the X server has a window, on screen, asked from outside the program.
wxRect XWindowGeometry(unsigned long xid);
// Asks a top-level window to close, as its close box does.
void CloseWindow(unsigned long xid);

// A file under /proc/PID: what could be read of it, "" once the process has
// gone. (An ifstream throws when the process ends in the middle of a read.)
std::string ProcessFile(pid_t pid, const char* name);
// Every process descended from `root`, alive now.
std::vector<pid_t> DescendantsOf(pid_t root);
// PSS of one process, MiB; 0 once it has gone.
double PssMiB(pid_t pid);
// PSS of this process and all its descendants (the engine's processes), MiB.
double ProcessTreePssMiB();
// CPU time (user + system) that this process and its descendants spend from
// the first Sample() on, in seconds. A process killed between two samples
// counts up to the last sample that saw it, so sample often.
class TreeCpu {
 public:
  TreeCpu() { Sample(); }
  void Sample();
  double Seconds() const;

 private:
  struct Seen {
    double first = 0, last = 0;
  };
  std::map<pid_t, Seen> seen_;
  bool started_ = false;
};

// Saves what the screen shows of the window as PNG under the artifacts folder
// (QUILL_ARTIFACTS, or ./artifacts) and returns the file's path.
std::filesystem::path SaveScreenshot(wxWindow* window, const std::string& name);

}  // namespace quill::testing
