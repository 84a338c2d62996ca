// The program as a user starts it: the executable copied into a folder of its
// own, run as its own process, with url.txt beside it.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include "app/web_engine.h"
#include "gui_support.h"
#include "http_server.h"
#include "tests/test_support.h"

// Last: Xlib's macros (None, Status, ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs the copy of the program in `folder`, as `user` when given (the tests run
// as root in CI, and root may read and write anything).
class Program {
 public:
  Program(const std::filesystem::path& folder, const char* user = nullptr,
          const std::function<bool()>& in_child = {}, const char* locale = "C.UTF-8") {
    exe_ = folder / "quillmere";
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    uid_t uid = 0;
    gid_t gid = 0;
    if (user != nullptr) {
      const passwd* pw = ::getpwnam(user);
      EXPECT_NE(pw, nullptr) << user;
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
    home_ = folder.parent_path() / ("home-" + folder.filename().string());
    std::filesystem::create_directories(home_);
    ::chmod(home_.c_str(), 0777);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], 2);
      ::setenv("HOME", home_.c_str(), 1);
      for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        ::unsetenv(name);
      }
      ::setenv("LC_ALL", locale, 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);
      ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
      if (in_child && !in_child()) ::_exit(126);
      if (user != nullptr &&
          (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
        ::_exit(127);
      }
      ::execl(exe_.c_str(), exe_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    err_fd_ = err[0];
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) ::close(err_fd_);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // Waits until standard error holds `text`.
  bool WaitForError(const std::string& text, std::chrono::seconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stderr_.find(text) == std::string::npos) {
      char buffer[4096];
      ssize_t n = ::read(err_fd_, buffer, sizeof buffer);
      if (n > 0) {
        stderr_.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (std::chrono::steady_clock::now() > deadline || Exited()) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  // The program's own windows, visible ones only.
  std::string Windows() {
    return testing::Capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)});
  }
  bool WaitForWindow(std::chrono::seconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Windows().empty()) {
      if (std::chrono::steady_clock::now() > deadline || Exited()) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }
  bool Exited() {
    if (exited_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = status;
    }
    return exited_;
  }
  // Exit status, or -1 when it didn't end by itself in time.
  int WaitForExit(std::chrono::seconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Exited()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(50ms);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  // Standard error so far.
  const std::string& errors() {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(err_fd_, buffer, sizeof buffer)) > 0) {
      stderr_.append(buffer, static_cast<size_t>(n));
    }
    return stderr_;
  }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path exe_, home_;
  pid_t pid_ = -1;
  int err_fd_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string stderr_;
};

// Answers the failure report's message box as a user would: with Enter.
void DismissMessageBox(Program& program) {
  std::string ids;
  for (int i = 0; i < 100 && ids.empty(); ++i) {
    ids = testing::Capture({"xdotool", "search", "--onlyvisible", "--pid",
                            std::to_string(program.pid()), "--name", "错误"});
    if (ids.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(ids.empty()) << "no message box; " << program.errors();
  const std::string id = ids.substr(0, ids.find('\n'));
  testing::Capture({"xdotool", "windowfocus", "--sync", id});
  testing::Capture({"xdotool", "key", "Return"});
}

// A program whose window is up keeps running (the engine aborts soon after
// start, if it does), then ends with status 0 when its window is closed.
void ExpectItRunsUntilClosed(Program& program) {
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(program.Exited()) << program.errors();
  const std::string windows = program.Windows();
  if (!windows.empty()) testing::CloseWindow(std::stoul(windows.substr(0, windows.find('\n'))));
  EXPECT_EQ(program.WaitForExit(), 0) << program.errors();
}

// Clicks the middle of a control of the program's window, placed in twips
// from the client area's corner (the window is 7365 twips wide).
void ClickAtTwips(Program& program, double left, double top, double width, double height) {
  const std::string ids = program.Windows();
  const wxRect window = testing::XWindowGeometry(std::stoul(ids.substr(0, ids.find('\n'))));
  const double scale = window.width / 7365.0;
  const int x = window.x + static_cast<int>((left + width / 2) * scale);
  const int y = window.y + static_cast<int>((top + height / 2) * scale);
  testing::Capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  std::this_thread::sleep_for(200ms);
}

// Where the program's boxes and 确定 are, in twips: {left, top, width, height}.
constexpr double kAddressBox[] = {1080, 4800, 5000, 300};
constexpr double kIntervalBox[] = {1560, 5265, 735, 270};

// Types `text` into a box of the program's window, as a user does, in place
// of what it holds, then clicks 确定.
void TypeThenStart(Program& program, const double (&box)[4], const std::string& text) {
  ASSERT_TRUE(program.WaitForWindow()) << program.errors();
  std::this_thread::sleep_for(500ms);
  ClickAtTwips(program, box[0], box[1], box[2], box[3]);
  testing::Capture({"xdotool", "key", "ctrl+a", "BackSpace"});
  testing::Capture({"xdotool", "type", "--delay", "20", text});
  ClickAtTwips(program, 4680, 5160, 1095, 375);  // 确定
}

// The sandbox folders the engine made for the program `pid` under the
// runtime folder `runtime`, and leaves there until the program cleans up.
int EngineFolders(const std::filesystem::path& runtime, pid_t pid) {
  const std::string mine = "webkit-" + std::to_string(pid) + "-";
  int n = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(runtime / ".flatpak", error), end;
       !error && it != end; ++it) {
    n += it->path().filename().string().rfind(mine, 0) == 0;
  }
  return n;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.path() / "app";
    std::filesystem::create_directory(folder);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
  }
  std::filesystem::path UrlTxt() const { return folder / "url.txt"; }
  static const char* Unprivileged() { return ::geteuid() == 0 ? "nobody" : nullptr; }

  TempDir dir;
  std::filesystem::path folder;
};

TEST_F(ProgramTest, FirstStartCreatesAnEmptyUrlTxtBesideTheProgram) {
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  Program program(folder);
  ASSERT_TRUE(program.WaitForWindow()) << program.errors();
  ASSERT_TRUE(std::filesystem::exists(UrlTxt()));
  EXPECT_EQ(std::filesystem::file_size(UrlTxt()), 0u);
  // Closing the window ends the program, cleanly, writing nothing.
  const std::string windows = program.Windows();
  testing::CloseWindow(std::stoul(windows.substr(0, windows.find('\n'))));
  EXPECT_EQ(program.WaitForExit(), 0) << program.errors();
  EXPECT_EQ(std::filesystem::file_size(UrlTxt()), 0u);
  // And says nothing: no toolkit warnings about controls too small for the theme.
  EXPECT_EQ(program.errors().find("Gtk-"), std::string::npos) << program.errors();
}

// Command lines of every process descended from `root`.
std::vector<std::string> Descendants(pid_t root) {
  std::vector<std::string> found;
  for (pid_t pid : testing::DescendantsOf(root)) {
    std::string cmdline = testing::ProcessFile(pid, "cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    found.push_back(cmdline);
  }
  return found;
}

TEST_F(ProgramTest, PagesRunInTheEnginesSandbox) {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "this machine can't make the sandbox; the harness turned it off";
  }
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  Program program(folder);
  ASSERT_TRUE(program.WaitForWindow()) << program.errors();
  bool sandboxed_web_process = false;
  for (int attempt = 0; attempt < 50 && !sandboxed_web_process; ++attempt) {
    for (const auto& cmd : Descendants(program.pid())) {
      sandboxed_web_process |=
          cmd.rfind("/usr/bin/bwrap", 0) == 0 && cmd.find("WebKitWebProcess") != std::string::npos;
    }
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(sandboxed_web_process);
  // The program wrote nothing in its folder but url.txt.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"quillmere", "url.txt"}));
}

// A "remember me" cookie, local storage and a Blob in IndexedDB, stored by a
// page in one run, are there for the page in the next.
TEST_F(ProgramTest, WhatAPageStoresIsThereAfterARestart) {
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  testing::HttpServer server;
  // Says what it finds (local storage, cookies, the Blob's text); stores
  // them when there is no Blob yet. The first address sets the cookie.
  const std::string page = R"(<html><body><script>
function report(blob) {
  fetch("/seen/" + localStorage.getItem("kept") + "/" + document.cookie + "/" + blob);
}
var open = indexedDB.open("app", 1);
open.onupgradeneeded = function() { open.result.createObjectStore("blobs"); };
open.onsuccess = function() {
  var db = open.result;
  var get = db.transaction("blobs").objectStore("blobs").get("b");
  get.onsuccess = function() {
    if (get.result) { get.result.text().then(report); return; }
    localStorage.setItem("kept", "local");
    var put = db.transaction("blobs", "readwrite");
    put.objectStore("blobs").put(new Blob(["blob"]), "b");
    put.oncomplete = function() { report("stored"); };
    put.onabort = function() { report(put.error.name); };
  };
};
</script></body></html>)";
  server.SetPage("/first", page, "Set-Cookie: remember=me; Max-Age=86400; Path=/\r\n");
  server.SetPage("/second", page);
  TempDir store;
  const auto in_store = [&] {
    return ::setenv("XDG_DATA_HOME", (store.path() / "data").c_str(), 1) == 0 &&
           ::setenv("XDG_CACHE_HOME", (store.path() / "cache").c_str(), 1) == 0;
  };
  const auto seen = [&](const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (server.Count(what) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
    }
    return server.Count(what) == 1;
  };
  {
    Program program(folder, nullptr, in_store);
    TypeThenStart(program, kAddressBox, server.Url("/first"));
    EXPECT_TRUE(seen("/seen/local/remember=me/stored")) << program.errors();
    ExpectItRunsUntilClosed(program);
  }
  Program program(folder, nullptr, in_store);
  TypeThenStart(program, kAddressBox, server.Url("/second"));
  EXPECT_TRUE(seen("/seen/local/remember=me/blob")) << program.errors();
  ExpectItRunsUntilClosed(program);
}

TEST_F(ProgramTest, NormalExitLeavesNoSandboxFoldersBehind) {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "this machine can't make the sandbox; the harness turned it off";
  }
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  // The engine puts them in the runtime folder, or in the cache without one.
  for (const bool runtime_folder : {false, true}) {
    SCOPED_TRACE(runtime_folder ? "XDG_RUNTIME_DIR set" : "no XDG_RUNTIME_DIR");
    TempDir run;
    Program program(folder, nullptr, [&] {
      return runtime_folder ? ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1) == 0
                            : ::unsetenv("XDG_RUNTIME_DIR") == 0;
    });
    ASSERT_TRUE(program.WaitForWindow()) << program.errors();
    const auto flatpak = (runtime_folder ? run.path() : program.home() / ".cache") / ".flatpak";
    const std::string mine = "webkit-" + std::to_string(program.pid()) + "-";
    // Another program's folder, which must stay, and a link to a folder of
    // ours elsewhere, whose target must stay too.
    std::filesystem::create_directories(flatpak / "webkit-1-4");
    TempDir elsewhere;
    WriteBytes(elsewhere.path() / "kept", "x");
    std::filesystem::create_directory_symlink(elsewhere.path(), flatpak / (mine + "99"));
    auto ours = [&] {
      int n = 0;
      std::error_code error;
      for (std::filesystem::directory_iterator it(flatpak, error), end; !error && it != end; ++it) {
        n += it->path().filename().string().rfind(mine, 0) == 0 && !it->is_symlink();
      }
      return n;
    };
    for (int i = 0; i < 100 && ours() == 0; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_GT(ours(), 0) << "the engine made no sandbox folder under " << flatpak;
    const std::string windows = program.Windows();
    testing::CloseWindow(std::stoul(windows.substr(0, windows.find('\n'))));
    EXPECT_EQ(program.WaitForExit(), 0) << program.errors();
    EXPECT_EQ(ours(), 0);
    EXPECT_TRUE(std::filesystem::exists(flatpak / "webkit-1-4"));
    EXPECT_EQ(ReadBytes(elsewhere.path() / "kept"), "x");
  }
}

TEST_F(ProgramTest, UrlTxtThatCanNotBeWrittenAtStartIsReportedAfterTheAddressIsListed) {
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  WriteBytes(UrlTxt(), "http://kept.example/\r\n");
  // Readable, so start-up works; not writable by the user who runs it.
  ::chmod(UrlTxt().c_str(), Unprivileged() != nullptr ? 0644 : 0444);
  Program program(folder, Unprivileged());
  TypeThenStart(program, kAddressBox, "http://new.example/");
  ASSERT_TRUE(program.WaitForError("Permission denied")) << program.errors();
  EXPECT_NE(program.errors().find(UrlTxt().string()), std::string::npos) << program.errors();
  DismissMessageBox(program);
  EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
  EXPECT_EQ(ReadBytes(UrlTxt()), "http://kept.example/\r\n");
}

// The session ends while a failure is reported: the program ends at once
// with the report's status and leaves nothing, rather than going on through
// a window closed under the report.
TEST_F(ProgramTest, ASessionEndingDuringAReportEndsWithTheReportsStatus) {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "this machine can't make the sandbox; the harness turned it off";
  }
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  WriteBytes(UrlTxt(), "http://kept.example/\r\n");
  TempDir run;
  Program program(folder, nullptr,
                  [&] { return ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1) == 0; });
  ASSERT_TRUE(program.WaitForWindow()) << program.errors();
  // url.txt can't be written once the program is up.
  std::filesystem::remove(UrlTxt());
  std::filesystem::create_directory(UrlTxt());
  TypeThenStart(program, kAddressBox, "http://new.example/");
  ASSERT_TRUE(program.WaitForError("Is a directory")) << program.errors();
  ASSERT_GT(EngineFolders(run.path(), program.pid()), 0);
  ::kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
  EXPECT_EQ(EngineFolders(run.path(), program.pid()), 0);
}

TEST_F(ProgramTest, SandboxThatCanNotBeMadeIsReportedNotACrash) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount over bwrap in a private namespace";
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "the harness turned the sandbox off";
  }
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  // Started as usual, and with SIGCHLD ignored, as some launchers leave it:
  // inherited through exec, it would let the system take the check's status.
  for (const bool ignore_sigchld : {false, true}) {
    SCOPED_TRACE(ignore_sigchld ? "SIGCHLD ignored" : "SIGCHLD as usual");
    // In a mount namespace of its own, bwrap is /bin/false: no sandbox can be made.
    Program program(folder, nullptr, [ignore_sigchld] {
      if (ignore_sigchld) std::signal(SIGCHLD, SIG_IGN);
      return ::unshare(CLONE_NEWNS) == 0 &&
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount("/bin/false", "/usr/bin/bwrap", nullptr, MS_BIND, nullptr) == 0;
    });
    if (!program.WaitForError("沙箱")) {
      if (program.WaitForExit(1s) == 126) GTEST_SKIP() << "no private mount namespace here";
      FAIL() << program.errors();
    }
    DismissMessageBox(program);
    EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
  }
}

// The sandbox check's bwrap, started early, reaped by someone else before the
// engine's set-up looks at it: its status is gone, so it is run again rather
// than read as a failure (or a success).
TEST(WebEngineChecks, ACheckReapedElsewhereIsRunAgain) {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "the harness turned the sandbox off";
  }
  StartWebEngineChecks();
  int status = 0;
  ASSERT_GT(::waitpid(-1, &status, 0), 0) << "no check was started";
  EXPECT_NO_THROW(ConfigureWebEngine());
}

// A session bus of the test's own, started with the given home and no runtime
// folder, as in a terminal without a desktop: the accessibility bus it starts
// on demand then lives under that home.
class SessionBus {
 public:
  explicit SessionBus(const std::filesystem::path& home) {
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(out[1], 1);
      ::setenv("HOME", home.c_str(), 1);
      ::unsetenv("XDG_RUNTIME_DIR");
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
      address_.append(buffer, static_cast<size_t>(n));
      if (address_.find('\n') != std::string::npos) break;
    }
    ::close(out[0]);
    address_ = address_.substr(0, address_.find('\n'));
  }
  ~SessionBus() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGTERM);  // the bus and what it started: the accessibility bus
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Desktop sessions as they come: the sandbox's folders broken, or odd but
// usable. Where the engine can't run, the report names the folder and the
// program ends with status 1; where it can, it runs, pages sandboxed.
TEST_F(ProgramTest, SessionsTheEngineCanOrCanNotRunIn) {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "this machine can't make the sandbox; the harness turned it off";
  }
  enum class Bus { kNone, kWithAccessibility };
  const struct {
    const char* name;
    // Names the variable's value, in the case's folder; "" unsets it.
    std::vector<std::pair<std::string, std::string>> env;
    const char* plain_file;  // made as a plain file, in the case's folder
    bool read_only_home;     // run as a user who may not write it
    Bus bus;
    const char* reported;  // the folder the report names, or nullptr: it runs
  } cases[] = {
      {"XDG_CACHE_HOME a file", {{"XDG_CACHE_HOME", "file"}}, "file", false, Bus::kNone, "file"},
      {"XDG_DATA_HOME a file", {{"XDG_DATA_HOME", "file"}}, "file", false, Bus::kNone, "file"},
      {"HOME a file", {{"HOME", "file"}}, "file", false, Bus::kNone, "file"},
      {"XDG_RUNTIME_DIR a file", {{"XDG_RUNTIME_DIR", "file"}}, "file", false, Bus::kNone, "file"},
      {"XDG_RUNTIME_DIR unset", {{"XDG_RUNTIME_DIR", ""}}, nullptr, false, Bus::kNone, nullptr},
      // The folders for what pages store can't be made: they keep it in memory.
      {"the data folder named after the program a file",
       {{"XDG_DATA_HOME", "data"}},
       "data/quillmere",
       false,
       Bus::kNone,
       nullptr},
      {"the cache folder named after the program a file",
       {{"XDG_CACHE_HOME", "cache"}},
       "cache/quillmere",
       false,
       Bus::kNone,
       nullptr},
      {"HOME read-only", {{"XDG_RUNTIME_DIR", ""}}, nullptr, true, Bus::kNone, nullptr},
      {"HOME with a space and Chinese, runtime folder set",
       {{"HOME", "我的 home"}, {"XDG_RUNTIME_DIR", "run"}},
       nullptr,
       false,
       Bus::kNone,
       nullptr},
      {"HOME with a space and Chinese, no runtime folder, accessibility bus under it",
       {{"HOME", "我的 home"}, {"XDG_RUNTIME_DIR", ""}},
       nullptr,
       false,
       Bus::kWithAccessibility,
       nullptr},
      // An accessibility bus's address left from an earlier login (a tmux or
      // screen session): its folder is gone. The page goes without that bus.
      {"accessibility bus address whose folder is gone",
       {{"HOME", "home"}, {"AT_SPI_BUS_ADDRESS", "gone/bus"}},
       nullptr,
       false,
       Bus::kWithAccessibility,
       nullptr},
      {"accessibility bus address whose escaped folder is gone",
       {{"HOME", "home"}, {"AT_SPI_BUS_ADDRESS", "no%20such/bus"}},
       nullptr,
       false,
       Bus::kWithAccessibility,
       nullptr},
      {"accessibility bus address whose folder is gone, no session bus",
       {{"HOME", "home"}, {"AT_SPI_BUS_ADDRESS", "gone/bus"}},
       nullptr,
       false,
       Bus::kNone,
       nullptr},
  };
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    std::vector<std::pair<std::string, std::string>> env;
    std::filesystem::path home;
    for (const auto& [name, value] : c.env) {
      const std::string path = value.empty() ? "" : (case_dir.path() / value).string();
      if (name == "AT_SPI_BUS_ADDRESS") {  // a socket in a folder that isn't there
        env.emplace_back(name, "unix:path=" + path);
        continue;
      }
      env.emplace_back(name, path);
      if (name == "HOME") home = path;
      if (!value.empty() && (c.plain_file == nullptr || value != c.plain_file)) {
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), 0700);
      }
    }
    if (c.plain_file != nullptr) WriteBytes(case_dir.path() / c.plain_file, "not a folder");
    std::unique_ptr<SessionBus> bus;
    if (c.bus == Bus::kWithAccessibility) {
      bus = std::make_unique<SessionBus>(home);
      ASSERT_FALSE(bus->address().empty());
      env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus->address());
    }
    Program program(folder, c.read_only_home ? Unprivileged() : nullptr, [&] {
      for (const auto& [name, value] : env) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      if (c.bus == Bus::kWithAccessibility) ::unsetenv("NO_AT_BRIDGE");
      return !c.read_only_home || ::chmod(::getenv("HOME"), 0555) == 0;
    });
    if (c.reported != nullptr) {
      const std::string named = (case_dir.path() / c.reported).string();
      ASSERT_TRUE(program.WaitForError(named)) << program.errors();
      EXPECT_NE(program.errors().find("沙箱"), std::string::npos) << program.errors();
      DismissMessageBox(program);
      EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
    } else {
      ASSERT_TRUE(program.WaitForWindow()) << program.errors();
      bool sandboxed_web_process = false;
      for (int attempt = 0; attempt < 50 && !sandboxed_web_process; ++attempt) {
        for (const auto& cmd : Descendants(program.pid())) {
          sandboxed_web_process |= cmd.rfind("/usr/bin/bwrap", 0) == 0 &&
                                   cmd.find("WebKitWebProcess") != std::string::npos;
        }
        std::this_thread::sleep_for(100ms);
      }
      EXPECT_TRUE(sandboxed_web_process) << program.errors();
      ExpectItRunsUntilClosed(program);
    }
    ::chmod(program.home().c_str(), 0755);
    if (!home.empty()) ::chmod(home.c_str(), 0755);
  }
}

struct FailureCase {
  const char* name;
  std::function<void(const std::filesystem::path& folder)> arrange;
  const char* reason;  // in the C locale
};

TEST_F(ProgramTest, UrlTxtThatCanNotBeUsedIsReportedAndEndsTheProgram) {
  const FailureCase cases[] = {
      {"a directory",
       [](const std::filesystem::path& f) { std::filesystem::create_directory(f / "url.txt"); },
       "Is a directory"},
      {"unreadable",
       [](const std::filesystem::path& f) {
         WriteBytes(f / "url.txt", "http://kept/\r\n");
         ::chmod((f / "url.txt").c_str(), 0000);
       },
       "Permission denied"},
      {"read-only folder", [](const std::filesystem::path& f) { ::chmod(f.c_str(), 0555); },
       "Permission denied"},
      // Reading would wait for a writer for good, or never end.
      {"a named pipe",
       [](const std::filesystem::path& f) { ::mkfifo((f / "url.txt").c_str(), 0666); },
       "不是普通文件"},
      {"a link to /dev/zero",
       [](const std::filesystem::path& f) {
         std::filesystem::create_symlink("/dev/zero", f / "url.txt");
       },
       "不是普通文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    ::chmod(case_dir.path().c_str(), 0755);
    const auto case_folder = case_dir.path() / "app";
    std::filesystem::create_directory(case_folder);
    std::filesystem::copy_file(QUILLMERE_EXE, case_folder / "quillmere");
    c.arrange(case_folder);
    const bool was_there = std::filesystem::exists(case_folder / "url.txt");
    const std::string before = std::filesystem::is_regular_file(case_folder / "url.txt")
                                   ? ReadBytes(case_folder / "url.txt")
                                   : "";
    Program program(case_folder, Unprivileged());
    ASSERT_TRUE(program.WaitForError(c.reason)) << program.errors();
    EXPECT_NE(program.errors().find((case_folder / "url.txt").string()), std::string::npos)
        << program.errors();
    DismissMessageBox(program);
    EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
    // Nothing written: no file made, none changed.
    EXPECT_EQ(std::filesystem::exists(case_folder / "url.txt"), was_there);
    if (std::filesystem::is_regular_file(case_folder / "url.txt")) {
      ::chmod((case_folder / "url.txt").c_str(), 0644);
      EXPECT_EQ(ReadBytes(case_folder / "url.txt"), before);
    }
    ::chmod(case_folder.c_str(), 0755);
  }
}

// Without a timer the reloads would never tick; the program says so instead.
TEST_F(ProgramTest, NoTimerFromTheSystemIsReported) {
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  Program program(folder, nullptr, [] { return ::setenv("LD_PRELOAD", QUILL_NO_TIMER, 1) == 0; });
  ASSERT_TRUE(program.WaitForError("timerfd_create")) << program.errors();
  EXPECT_NE(program.errors().find("Too many open files"), std::string::npos) << program.errors();
  DismissMessageBox(program);
  EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
}

// Folders named in the user's code page, not in UTF-8. The report names a
// folder as it reads there, with the reason beside it, where the engine can't
// use it (it aborted with SIGTRAP); the rest run.
TEST_F(ProgramTest, FoldersWhoseNamesAreNotUtf8AreUsedOrReported) {
  if (!testing::LocaleAvailable("zh_CN.GBK")) GTEST_SKIP() << "zh_CN.GBK not generated";
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "the sandbox's folders are checked only where the sandbox is made";
  }
  const std::string gbk = "\xd3\xc3\xbb\xa7";  // 用户, in GBK
  const struct {
    const char* name;
    const char* runtime;  // XDG_RUNTIME_DIR, in the case's folder; nullptr: unset
    bool reported;        // the report names the cache folder, else it runs
  } cases[] = {
      {"no runtime folder: the cache folder stands in", nullptr, true},
      {"a runtime folder in UTF-8", "run", false},
  };
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    const std::filesystem::path home = case_dir.path() / ("home-" + gbk);
    std::filesystem::create_directories(home);
    const std::filesystem::path runtime = case_dir.path() / (c.runtime ? c.runtime : "");
    if (c.runtime != nullptr) {
      std::filesystem::create_directories(runtime);
      ::chmod(runtime.c_str(), 0700);
    }
    Program program(
        folder, nullptr,
        [&] {
          if (::setenv("HOME", home.c_str(), 1) != 0) return false;
          if (c.runtime == nullptr) return ::unsetenv("XDG_RUNTIME_DIR") == 0;
          return ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1) == 0;
        },
        "zh_CN.GBK");
    if (c.reported) {
      // Standard error is in GBK: the folder's own bytes, and 不是 UTF-8.
      ASSERT_TRUE(program.WaitForError((home / ".cache").string())) << program.errors();
      EXPECT_NE(program.errors().find("\xb2\xbb\xca\xc7 UTF-8"), std::string::npos)
          << program.errors();
      DismissMessageBox(program);
      EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
    } else {
      ASSERT_TRUE(program.WaitForWindow()) << program.errors();
      ExpectItRunsUntilClosed(program);
    }
  }
}

// An X server of the test's own, which it can take away.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    // Xvfb writes its display's number to a file, once it listens.
    const std::filesystem::path number = folder_.path() / "display";
    const int fd = ::open(number.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fd, 3);
      const int quiet = ::open("/dev/null", O_WRONLY);  // its notes on displays in use
      ::dup2(quiet, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fd);
    for (int i = 0; i < 100 && name_.empty(); ++i) {
      const std::string text = ReadBytes(number);
      if (text.find('\n') != std::string::npos) {
        name_ = ":" + text.substr(0, text.find('\n'));
      } else {
        std::this_thread::sleep_for(100ms);
      }
    }
  }
  ~PrivateDisplay() { TakeAway(); }
  void TakeAway() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& name() const { return name_; }

 private:
  TempDir folder_;
  pid_t pid_ = -1;
  std::string name_;
};

// A window manager of the test's own, on an X server of the test's own.
class WindowManager {
 public:
  WindowManager(const std::string& which, const std::string& display) : display_(display) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::setenv("DISPLAY", display.c_str(), 1);
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      if (which == "openbox") {
        ::execlp("openbox", "openbox", static_cast<char*>(nullptr));
      } else {  // xfwm4 keeps its settings on a session bus
        ::execlp("dbus-run-session", "dbus-run-session", "--", "xfwm4", "--compositor=off",
                 static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
  }
  ~WindowManager() {
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Runs an X client on this display and returns what it printed.
  std::string X(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"env", "DISPLAY=" + display_});
    return testing::Capture(argv);
  }
  // The program's window once it is shown on this display; "" if it never is.
  std::string WindowOf(Program& program) const {
    std::string window;
    for (int i = 0; i < 200 && window.empty() && !program.Exited(); ++i) {
      window = X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid())});
      if (window.empty()) std::this_thread::sleep_for(100ms);
    }
    return window.substr(0, window.find('\n'));
  }
  bool WaitUntilManaging() const {
    for (int i = 0; i < 100; ++i) {
      if (X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
          std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// Under the window managers of real desktops: full screen is refused, and
// the open address list closes whenever its window leaves the screen or
// stops being the active one, so it never stays on the desktop alone.
TEST_F(ProgramTest, UnderRealWindowManagersTheWindowKeepsItsSizeAndTheListItsWindow) {
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  WriteBytes(UrlTxt(), "http://a.example/\r\nhttp://b.example/\r\nhttp://c.example/\r\n");
  for (const std::string which : {"openbox", "xfwm4"}) {
    SCOPED_TRACE(which);
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no Xvfb";
    WindowManager wm(which, display.name());
    ASSERT_TRUE(wm.WaitUntilManaging()) << which << " didn't start";
    Program program(folder, nullptr,
                    [&] { return ::setenv("DISPLAY", display.name().c_str(), 1) == 0; });
    const std::string window = wm.WindowOf(program);
    ASSERT_FALSE(window.empty()) << program.errors();
    auto geometry = [&] { return wm.X({"xdotool", "getwindowgeometry", "--shell", window}); };
    auto state = [&] { return wm.X({"xprop", "-id", window, "_NET_WM_STATE"}); };
    const std::string placed = geometry();

    wm.X({"wmctrl", "-i", "-r", window, "-b", "add,fullscreen"});
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(geometry(), placed) << "full screen changed the window";
    EXPECT_EQ(state().find("FULLSCREEN"), std::string::npos) << state();

    // The list's own window: shown beside the program's, of the same class.
    auto list_window = [&] {
      const std::string shown =
          wm.X({"xdotool", "search", "--onlyvisible", "--classname", "quillmere"});
      std::istringstream ids(shown);
      for (std::string id; std::getline(ids, id);) {
        if (!id.empty() && id != window) return id;
      }
      return std::string();
    };
    auto list_shown = [&] { return !list_window().empty(); };
    auto wait_for = [](const std::function<bool()>& done) {
      for (int i = 0; i < 30 && !done(); ++i) std::this_thread::sleep_for(100ms);
      return done();
    };
    const int width = std::stoi(placed.substr(placed.find("WIDTH=") + 6));
    const double scale = width / 7365.0;
    const struct {
      const char* name;
      std::vector<std::string> leave, back;
    } ways[] = {
        {"minimised", {"xdotool", "windowminimize", window}, {"xdotool", "windowactivate", window}},
        {"another workspace", {"wmctrl", "-s", "1"}, {"wmctrl", "-s", "0"}},
        {"the desktop shown", {"wmctrl", "-k", "on"}, {"wmctrl", "-k", "off"}},
        {"another window made active",
         {"sh", "-c", "xmessage -geometry +0+0 quillmere-test-other >/dev/null 2>&1 &"},
         {"xdotool", "windowactivate", window}},
    };
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      wm.X({"xdotool", "windowactivate", "--sync", window});
      std::this_thread::sleep_for(300ms);
      wm.X({"xdotool", "mousemove", "--window", window,
            std::to_string(static_cast<int>((1080 + 2500) * scale)),
            std::to_string(static_cast<int>((4800 + 150) * scale)), "click", "1"});
      wm.X({"xdotool", "key", "alt+Down"});
      ASSERT_TRUE(wait_for(list_shown)) << "the list didn't open";
      // Which window managers and compositors treat as a drop-down list.
      const std::string type = wm.X({"xprop", "-id", list_window(), "_NET_WM_WINDOW_TYPE"});
      EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_COMBO"), std::string::npos) << type;
      wm.X(way.leave);
      EXPECT_TRUE(wait_for([&] { return !list_shown(); })) << "the list stayed on screen";
      if (std::string(way.name) == "minimised") {
        // A click on the desktop doesn't bring the window back.
        wm.X({"xdotool", "mousemove", "640", "780", "click", "1"});
        std::this_thread::sleep_for(500ms);
        EXPECT_NE(state().find("HIDDEN"), std::string::npos) << state();
      }
      wm.X(way.back);
      std::this_thread::sleep_for(500ms);
    }
    testing::Capture({"pkill", "-f", "quillmere-test-other"});
  }
}

// On a desktop without a compositor, the list opened upwards over the page
// pane leaves nothing of itself behind once it closes: the pane is drawn
// again at once, as it was before the list opened.
TEST_F(ProgramTest, UnderAWindowManagerWhatTheListCoveredIsDrawnAgain) {
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  std::string history;
  for (int i = 1; i <= 12; ++i) history += "http://host.example/" + std::to_string(i) + "\r\n";
  WriteBytes(UrlTxt(), history);
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "no Xvfb";
  WindowManager wm("openbox", display.name());
  ASSERT_TRUE(wm.WaitUntilManaging()) << "openbox didn't start";
  Program program(folder, nullptr,
                  [&] { return ::setenv("DISPLAY", display.name().c_str(), 1) == 0; });
  const std::string window = wm.WindowOf(program);
  ASSERT_FALSE(window.empty()) << program.errors();
  // Low on the screen, so the list opens upwards, over the pane.
  wm.X({"xdotool", "windowmove", "--sync", window, "100", "380"});
  wm.X({"xdotool", "windowactivate", "--sync", window});
  std::this_thread::sleep_for(1s);
  // Where the window's client area is on the screen (xwininfo's absolute
  // corner is the client's, inside the frame openbox adds).
  const std::string info = wm.X({"xwininfo", "-id", window});
  auto field = [&](const std::string& name) {
    return std::stoi(info.substr(info.find(name) + name.size()));
  };
  const int left = field("Absolute upper-left X:"), top = field("Absolute upper-left Y:");
  const double scale = field("Width:") / 7365.0;
  const int pane_x = left + static_cast<int>(240 * scale),
            pane_y = top + static_cast<int>(120 * scale);
  const int pane_w = static_cast<int>(6975 * scale), pane_h = static_cast<int>(4455 * scale);

  Display* x = XOpenDisplay(display.name().c_str());
  ASSERT_NE(x, nullptr);
  auto grab = [&] {
    std::vector<unsigned long> pixels;
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), pane_x, pane_y, pane_w, pane_h, AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int j = 0; j < pane_h; ++j) {
      for (int i = 0; i < pane_w; ++i) pixels.push_back(XGetPixel(image, i, j));
    }
    XDestroyImage(image);
    return pixels;
  };
  auto differing = [](const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
  };
  const auto before = grab();
  ASSERT_FALSE(before.empty());
  wm.X({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(3580 * scale)),
        std::to_string(static_cast<int>(4950 * scale)), "click", "1"});
  wm.X({"xdotool", "key", "alt+Down"});
  std::this_thread::sleep_for(1s);
  const size_t covered = differing(before, grab());
  wm.X({"xdotool", "key", "Escape"});
  std::this_thread::sleep_for(1s);
  const size_t left_behind = differing(before, grab());
  XCloseDisplay(x);
  std::printf("pane pixels: %zu, covered by the list %zu, changed after it closed %zu\n",
              before.size(), covered, left_behind);
  EXPECT_GT(covered, before.size() / 20) << "the list didn't open over the pane";
  EXPECT_EQ(left_behind, 0u);
}

// Ended by the session, by a signal or by losing its display, the program
// ends as its close box ends it: status 0, url.txt whole, and the engine's
// sandbox folders for this process removed.
// A headless Wayland compositor of its own (weston, which leaves the frame
// to the program as GNOME's does), on a socket in a runtime folder of its own.
class Weston {
 public:
  Weston() {
    ::chmod(runtime_.path().c_str(), 0700);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("weston", "weston", "--backend=headless-backend.so", "--socket=wl-quill",
               "--no-config", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(runtime_.path() / "wl-quill"); ++i) {
      std::this_thread::sleep_for(50ms);
    }
  }
  ~Weston() { End(); }
  bool Up() const { return std::filesystem::exists(runtime_.path() / "wl-quill"); }
  const std::filesystem::path& runtime() const { return runtime_.path(); }
  // Runs in the program's process before it starts: its display is this.
  bool UseFromChild() const {
    ::unsetenv("DISPLAY");
    return ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1) == 0 &&
           ::setenv("WAYLAND_DISPLAY", "wl-quill", 1) == 0 &&
           ::setenv("GDK_BACKEND", "wayland", 1) == 0 &&
           ::setenv("WAYLAND_DEBUG", "client", 1) == 0;
  }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  TempDir runtime_;
  pid_t pid_ = -1;
};

// The end of a long log, for a failure's message.
std::string Tail(const std::string& log) {
  return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

// The arguments of the last request `name` in a WAYLAND_DEBUG log.
std::vector<std::string> LastRequest(const std::string& log, const std::string& name) {
  const size_t at = log.rfind("." + name + "(");
  if (at == std::string::npos) return {};
  const size_t open = at + name.size() + 2, close = log.find(')', open);
  std::vector<std::string> arguments;
  std::stringstream list(log.substr(open, close - open));
  for (std::string argument; std::getline(list, argument, ',');) {
    argument.erase(0, argument.find_first_not_of(' '));
    arguments.push_back(argument);
  }
  return arguments;
}

// Under a compositor that leaves the frame to the program, as GNOME's and
// weston do: the window is the design's client area under GTK's title bar,
// fixed at that size; the desktop ties it to its menu entry; and the
// compositor's end (a logout, a crash) ends it as its close box does.
TEST_F(ProgramTest, UnderAWaylandCompositorTheWindowIsWholeAndEndsWithTheCompositor) {
  if (std::system("command -v weston >/dev/null") != 0) GTEST_SKIP() << "weston not installed";
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  Weston weston;
  ASSERT_TRUE(weston.Up()) << "weston didn't start";
  Program program(folder, nullptr, [&] { return weston.UseFromChild(); });
  ASSERT_TRUE(program.WaitForError("set_window_geometry(")) << program.errors();
  // The page's process is up, and the window has settled.
  for (int i = 0; i < 100 && EngineFolders(weston.runtime(), program.pid()) == 0; ++i) {
    program.errors();
    std::this_thread::sleep_for(50ms);
  }
  for (int i = 0; i < 20; ++i) {
    program.errors();
    std::this_thread::sleep_for(50ms);
  }
  const std::string& log = program.errors();
  const auto geometry = LastRequest(log, "set_window_geometry");
  const auto least = LastRequest(log, "set_min_size"), most = LastRequest(log, "set_max_size");
  ASSERT_EQ(geometry.size(), 4u) << Tail(log);
  const int width = std::stoi(geometry[2]), height = std::stoi(geometry[3]);
  // 7365 × 5565 twips at 96 dpi, and a title bar above.
  EXPECT_EQ(width, 491);
  EXPECT_GE(height - 371, 20) << "no room for a title bar";
  EXPECT_LE(height - 371, 60);
  const std::vector<std::string> size{geometry[2], geometry[3]};
  EXPECT_EQ(least, size);
  EXPECT_EQ(most, size);
  EXPECT_EQ(LastRequest(log, "set_app_id"),
            std::vector<std::string>{"\"org.quillmere.Quillmere\""});
  ASSERT_GT(EngineFolders(weston.runtime(), program.pid()), 0);
  weston.End();
  for (int i = 0; i < 200 && !program.Exited(); ++i) {
    program.errors();  // drained, so that the program never waits to write
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(program.WaitForExit(1s), 0) << Tail(program.errors());
  EXPECT_EQ(EngineFolders(weston.runtime(), program.pid()), 0);
}

// A Wayland display given as a path outside the runtime folder, as nested
// and forwarded sessions give it: the engine's sandbox can't bind it by that
// name, and the engine aborted the program. It runs, pages sandboxed, and
// ends with the compositor, leaving no link or sandbox folder behind.
TEST_F(ProgramTest, UnderAWaylandCompositorGivenByItsPathThePagesRun) {
  if (std::system("command -v weston >/dev/null") != 0) GTEST_SKIP() << "weston not installed";
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "this machine can't make the sandbox; the harness turned it off";
  }
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  Weston weston;
  ASSERT_TRUE(weston.Up()) << "weston didn't start";
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  Program program(folder, nullptr, [&] {
    const std::string socket = (weston.runtime() / "wl-quill").string();
    ::unsetenv("DISPLAY");
    return ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1) == 0 &&
           ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1) == 0 &&
           ::setenv("GDK_BACKEND", "wayland", 1) == 0;
  });
  bool sandboxed_web_process = false;
  for (int attempt = 0; attempt < 100 && !sandboxed_web_process && !program.Exited(); ++attempt) {
    program.errors();
    for (const auto& cmd : Descendants(program.pid())) {
      sandboxed_web_process |=
          cmd.rfind("/usr/bin/bwrap", 0) == 0 && cmd.find("WebKitWebProcess") != std::string::npos;
    }
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(sandboxed_web_process) << Tail(program.errors());
  std::this_thread::sleep_for(2s);  // the engine aborted within a second
  ASSERT_FALSE(program.Exited()) << Tail(program.errors());
  weston.End();
  for (int i = 0; i < 200 && !program.Exited(); ++i) {
    program.errors();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(program.WaitForExit(1s), 0) << Tail(program.errors());
  std::vector<std::string> links;
  for (const auto& entry : std::filesystem::directory_iterator(runtime.path())) {
    if (entry.is_symlink()) links.push_back(entry.path().filename());
  }
  EXPECT_EQ(links, std::vector<std::string>{});
  EXPECT_EQ(EngineFolders(runtime.path(), program.pid()), 0);
}

TEST_F(ProgramTest, EndedByTheSessionItEndsAsItsCloseBoxEndsIt) {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) {
    GTEST_SKIP() << "this machine can't make the sandbox; the harness turned it off";
  }
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  const std::string history = "http://kept.example/\r\nhttp://kept.example/2";
  const struct {
    const char* name;
    int signal;                       // 0: the display is taken away
    std::chrono::milliseconds after;  // once the page's process is up
  } cases[] = {{"SIGTERM", SIGTERM, 500ms},
               {"SIGHUP", SIGHUP, 500ms},
               {"SIGINT", SIGINT, 500ms},
               {"display lost", 0, 500ms},
               // Still in start-up: the window isn't shown yet.
               {"SIGTERM as the engine starts", SIGTERM, 0ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(UrlTxt(), history);
    TempDir run;
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no Xvfb";
    Program program(folder, nullptr, [&] {
      return ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1) == 0 &&
             ::setenv("DISPLAY", display.name().c_str(), 1) == 0;
    });
    auto ours = [&] { return EngineFolders(run.path(), program.pid()); };
    // Up, with its page's process sandboxed.
    // The engine's first process, then its page's sandboxed.
    auto engine_started = [&] {
      for (pid_t pid : testing::DescendantsOf(program.pid())) {
        if (testing::ProcessFile(pid, "comm").rfind("WebKit", 0) == 0) return true;
      }
      return false;
    };
    for (int i = 0; i < 10000 && !engine_started() && !program.Exited(); ++i) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(engine_started()) << program.errors();
    if (c.after > 0ms) {
      for (int i = 0; i < 200 && ours() == 0 && !program.Exited(); ++i) {
        std::this_thread::sleep_for(50ms);
      }
      ASSERT_GT(ours(), 0) << program.errors();
      std::this_thread::sleep_for(c.after);
    }
    if (c.signal != 0) {
      ::kill(program.pid(), c.signal);
    } else {
      display.TakeAway();
    }
    EXPECT_EQ(program.WaitForExit(), 0) << program.errors();
    EXPECT_EQ(ours(), 0);
    EXPECT_EQ(ReadBytes(UrlTxt()), history);
  }
}

// A wake-up whose re-arming fails is reported, and the program then ends
// cleanly: the timer's removed source is not removed again (a GLib critical,
// fatal here).
TEST_F(ProgramTest, TimerThatFailsAtAWakeUpIsReportedAndEndsCleanly) {
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  Program program(folder, nullptr, [] {
    // Start arms the timer (1), the first wake-up re-arms it (2), the second fails (3).
    return ::setenv("LD_PRELOAD", QUILL_NO_TIMER, 1) == 0 &&
           ::setenv("QUILL_FAIL_SETTIME_AT", "3", 1) == 0 &&
           ::setenv("G_DEBUG", "fatal-criticals", 1) == 0;
  });
  TypeThenStart(program, kIntervalBox, "0.2");
  ASSERT_TRUE(program.WaitForError("timerfd_settime")) << program.errors();
  EXPECT_NE(program.errors().find("Invalid argument"), std::string::npos) << program.errors();
  DismissMessageBox(program);
  EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
  EXPECT_EQ(program.errors().find("CRITICAL"), std::string::npos) << program.errors();
}

TEST_F(ProgramTest, FailureReportIsInTheUsersLanguageAndEncoding) {
  locale_t gbk = newlocale(LC_ALL_MASK, "zh_CN.GBK", static_cast<locale_t>(0));
  if (gbk == static_cast<locale_t>(0)) GTEST_SKIP() << "zh_CN.GBK not generated";
  freelocale(gbk);
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  std::filesystem::create_directory(UrlTxt());
  Program program(folder, nullptr, {}, "zh_CN.GBK");
  // "出错" and the system's "是一个目录" (is a directory), both in GBK.
  const std::string reason = "\xca\xc7\xd2\xbb\xb8\xf6\xc4\xbf\xc2\xbc";
  ASSERT_TRUE(program.WaitForError(reason)) << program.errors();
  EXPECT_NE(program.errors().find("\xb3\xf6\xb4\xed"), std::string::npos) << program.errors();
  EXPECT_EQ(program.errors().find("Is a directory"), std::string::npos);
  DismissMessageBox(program);
  EXPECT_EQ(program.WaitForExit(), 1) << program.errors();
}

// The layout in logical units: twips at the user's text scaling, then the
// window system's scale factor, applied once each.
TEST_F(ProgramTest, WindowIsLaidOutAtTheUsersScale) {
  const struct {
    const char* name;
    const char* variable;
    const char* value;
    double dpi;  // what twips are laid out at, in logical pixels
    int scale;   // device pixels to a logical one
  } cases[] = {
      {"100%", "QUILL_TEST_UNUSED", "1", 96, 1},
      {"text 125%", "GDK_DPI_SCALE", "1.25", 120, 1},
      {"text 150%", "GDK_DPI_SCALE", "1.5", 144, 1},
      {"scale factor 2", "GDK_SCALE", "2", 96, 2},
  };
  std::filesystem::copy_file(QUILLMERE_EXE, folder / "quillmere");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program(folder, nullptr, [&c] { return ::setenv(c.variable, c.value, 1) == 0; });
    ASSERT_TRUE(program.WaitForWindow()) << program.errors();
    std::this_thread::sleep_for(500ms);
    const std::string ids = program.Windows();
    const wxRect window = testing::XWindowGeometry(std::stoul(ids.substr(0, ids.find('\n'))));
    // No window manager here, so the X window is the client area.
    EXPECT_EQ(window.width, static_cast<int>(std::lround(7365 * c.dpi / 1440)) * c.scale);
    EXPECT_EQ(window.height, static_cast<int>(std::lround(5565 * c.dpi / 1440)) * c.scale);
  }
}

}  // namespace
}  // namespace quill
