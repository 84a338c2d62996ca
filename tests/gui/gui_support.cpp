/*
 * Drives the running wx and GTK program from outside, as a user and an observer would. Input goes
 * through separate xdotool runs, and while one runs PumpUntil keeps the event loop turning, so the
 * program keeps painting and answering the X events the tool makes. Each input helper ends with a
 * short pump, so the effects are handled before the caller checks them. Process figures come from
 * /proc: DescendantsOf builds a parent map of all processes, and PssMiB and TreeCpu read each
 * process's files through ProcessFile, which gives "" once a process has gone.
 */
#include "gui_support.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/window.h>

// After wx: Xlib defines macros that clash with its names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace quill::testing {

// Checks `done` before each round and once more past the deadline, so a condition that turns true
// during the last round still returns true. Each round waits at most 5 ms for events, then runs
// pending and idle handlers.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    loop->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // as the loop does: destroyed windows are deleted here
  }
  return true;
}

void Pump(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  // The timeout is doubled so that only the time condition ends the pump. For example, a duration
  // of 100 ms ends the pump after about 100 ms, well before the 200 ms deadline.
  PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration * 2);
}

namespace {

// Runs xdotool, which sends real input through the X server's XTEST, and keeps
// the event loop going while it works.
void Xdotool(std::vector<std::string> args) {
  // This becomes argv[0], and posix_spawnp looks up "xdotool" in PATH.
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  // The pointers point into the strings held by `args`, which live until the function returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "xdotool could not be started";
    return;
  }
  int status = 0;
  // Polls with WNOHANG instead of blocking, so the program keeps handling the input while xdotool
  // produces it. The child is reaped when waitpid returns its pid.
  PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20));
  // Lets events the tool caused reach their handlers before the caller looks.
  Pump(std::chrono::milliseconds(50));
}

}  // namespace

void ClickOn(wxWindow* window) {
  // The screen coordinates match those that xdotool's mousemove takes. For example, x 100 and
  // width 41 give a middle of 120.
  const wxRect r = window->GetScreenRect();
  // The middle: clear of neighbours that overlap an edge, and inside a
  // combo box's text field.
  ClickAt(wxPoint(r.x + r.width / 2, r.y + r.height / 2), 1);
}

void ClickAt(const wxPoint& where, int button) {
  Xdotool({"mousemove", std::to_string(where.x), std::to_string(where.y), "click",
           std::to_string(button)});
  Pump(std::chrono::milliseconds(100));
}

void DragTo(const wxPoint& from, wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  const wxPoint to(r.x + r.width / 2, r.y + r.height / 2);
  // The button stays held across the later, separate xdotool runs until mouseup.
  Xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
  // In steps, as a hand moves: the toolkit starts a drag after a few pixels.
  for (int step = 1; step <= 8; ++step) {
    // Integer steps toward the target, and step 8 lands exactly on it. For example, from x 0 to x
    // 100 gives 12 at step 1 and 100 at step 8.
    const int x = from.x + (to.x - from.x) * step / 8, y = from.y + (to.y - from.y) * step / 8;
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  }
  Xdotool({"mouseup", "1"});
  Pump(std::chrono::milliseconds(300));
}

void TypeInto(wxWindow* window, const std::string& text) {
  ClickOn(window);
  // Ctrl+A then BackSpace clears whatever text the field held, so an empty `text` just leaves the
  // field empty. Typing waits 30 ms between keys.
  Xdotool({"key", "ctrl+a", "BackSpace"});
  if (!text.empty()) Xdotool({"type", "--delay", "30", text});
}

void PressKey(const std::string& key) { Xdotool({"key", key}); }

std::string Capture(std::vector<std::string> args) {
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Only as standard output: a process the command leaves running must not
  // hold the pipe open under another number.
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // args[0] is looked up in PATH. A pipe or spawn failure gives "".
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    // Reading stops at end of file, not when the process exits; this waitpid then reaps it.
    waitpid(pid, nullptr, 0);
  }
  ::close(out[0]);
  return text;
}

wxRect XWindowGeometry(unsigned long xid) {
  const std::string shell =
      Capture({"xdotool", "getwindowgeometry", "--shell", std::to_string(xid)});
  // Finds the "KEY=" line of the --shell output, and stoi reads the digits after "=". For example,
  // "X=10" gives 10, and a missing key gives -1.
  auto value = [&](const std::string& key) {
    const size_t at = shell.find(key + "=");
    return at == std::string::npos ? -1 : std::stoi(shell.substr(at + key.size() + 1));
  };
  return wxRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

unsigned long NativeWindowId(wxWindow* window) {
  // The GdkWindow exists only once the widget is realized, so 0 comes back before that.
  GdkWindow* native = gtk_widget_get_window(window->GetHandle());
  return native != nullptr ? GDK_WINDOW_XID(native) : 0;
}

// Sends the WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, the message a window manager
// sends for the close box. XFlush pushes it out of Xlib's buffer at once.
void CloseWindow(unsigned long xid) {
  Display* display = gdk_x11_get_default_xdisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, xid, False, NoEventMask, &event);
  XFlush(display);
}

std::string ProcessFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  // Plain reads stop at end of file or at an error, and keep whatever was read before.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  ::close(fd);
  return text;
}

std::vector<pid_t> DescendantsOf(pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Skips the /proc entries whose names aren't all digits.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ProcessFile(std::stoi(name), "stat");
    // The command name in parentheses may itself hold spaces or ')', so the search is for the last
    // ')'. After ") " come the state letter and then the parent pid.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid);
    parent[std::stoi(name)] = ppid;
  }
  std::vector<pid_t> found;
  for (const auto& [pid, ppid] : parent) {
    // Walks up the parent chain until it reaches `root`, pid 1 or 0, or a pid not in the map.
    // `root` itself is never listed.
    for (pid_t p = ppid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == root) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

double PssMiB(pid_t pid) {
  const std::string rollup = ProcessFile(pid, "smaps_rollup");
  // The Pss line's value is in kB, so it is divided by 1024. The +5 skips "\nPss:", and atof skips
  // the blanks after it. For example, "Pss: 2048 kB" gives 2.0.
  const size_t at = rollup.find("\nPss:");
  return at == std::string::npos ? 0 : std::atof(rollup.c_str() + at + 5) / 1024;
}

double ProcessTreePssMiB() {
  std::vector<pid_t> tree = DescendantsOf(::getpid());
  // DescendantsOf leaves out its root, so this process is added here.
  tree.push_back(::getpid());
  double mib = 0;
  for (pid_t pid : tree) mib += PssMiB(pid);
  return mib;
}

void TreeCpu::Sample() {
  std::vector<pid_t> tree = DescendantsOf(::getpid());
  tree.push_back(::getpid());
  // utime and stime are counted in clock ticks, and this is the number of ticks a second.
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (pid_t pid : tree) {
    const std::string stat = ProcessFile(pid, "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // Fields 14 and 15: utime and stime.
    unsigned long long utime = 0, stime = 0;
    // Starts just after ") ", skips the state and ten more fields, and reads utime and stime. For
    // example, 250 and 50 at 100 ticks a second give 3.0 s.
    std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                &utime, &stime);
    const double seconds = static_cast<double>(utime + stime) / tick;
    // A pid first met after the first sample keeps first = 0, so all of its time counts.
    auto [it, added] = seen_.try_emplace(pid);
    // What a process had spent before the first sample isn't counted.
    if (added && !started_) it->second.first = seconds;
    it->second.last = seconds;
  }
  started_ = true;
}

// Sums last minus first over every pid ever seen, including those that have since gone.
double TreeCpu::Seconds() const {
  double total = 0;
  for (const auto& [pid, seen] : seen_) total += seen.last - seen.first;
  return total;
}

std::filesystem::path SaveScreenshot(wxWindow* window, const std::string& name) {
  const char* env = std::getenv("QUILL_ARTIFACTS");
  std::filesystem::path folder = env != nullptr ? env : "artifacts";
  std::filesystem::create_directories(folder);
  // Refresh and Update repaint now, and the pump lets the screen show the result.
  window->Refresh();
  window->Update();
  Pump(std::chrono::milliseconds(400));  // let the compositor catch up
  const wxRect r = window->GetScreenRect();
  wxBitmap bitmap(r.width, r.height);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    // Copies from the screen at the window's position, so anything covering the window is captured
    // too.
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  }
  std::filesystem::path file = folder / (name + ".png");
  bitmap.ConvertToImage().SaveFile(file.string(), wxBITMAP_TYPE_PNG);
  return file;
}

}  // namespace quill::testing
