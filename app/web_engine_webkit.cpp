// The web engine on Linux: WebKitGTK behind wxWebView.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include "app/web_engine.h"
#include "history/codepage.h"
#include "history/error.h"

namespace quill {

namespace {

[[noreturn]] void CanNotMakeSandbox(const std::wstring& why) {
  throw Error(L"无法为网页建立沙箱" + why);
}

// With this, the engine's own switch, it makes no sandbox (test harnesses only).
bool Sandboxed() { return g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") == nullptr; }

// The engine aborts the whole program when it can't make its sandbox; find
// out first, so the user gets a message instead of a crash. bwrap takes a few
// milliseconds, so it is started early and runs while the toolkit starts.
const char* const kSandboxCheck[] = {
    "/usr/bin/bwrap", "--ro-bind",         "/",    "/",    "--unshare-pid",
    "--unshare-ipc",  "--die-with-parent", "true", nullptr};
constexpr int kSandboxCheckFlags =
    G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_SEARCH_PATH_FROM_ENVP;

struct SandboxCheck {
  GPid pid = 0;
  std::wstring failed;  // why bwrap couldn't be started
  bool started = false;
} sandbox_check;

// Why the check's bwrap failed; "" when it ran and exited with 0.
std::wstring FailureOf(bool ran, int status, GError* error) {
  std::wstring reason;
  if (!ran || !g_spawn_check_wait_status(status, &error)) {
    // GLib's messages are UTF-8.
    reason = error != nullptr ? FromUtf8(error->message, BadBytes::kShow) : L"?";
  }
  g_clear_error(&error);
  return reason;
}

void StartSandboxCheck() {
  sandbox_check.started = true;
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(kSandboxCheck), nullptr,
                     static_cast<GSpawnFlags>(kSandboxCheckFlags | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &sandbox_check.pid, &error)) {
    sandbox_check.pid = 0;
    sandbox_check.failed = FailureOf(false, 0, error);
  }
}

void CheckSandboxCanBeMade() {
  if (!sandbox_check.started) StartSandboxCheck();
  std::wstring reason = sandbox_check.failed;
  if (sandbox_check.pid != 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(sandbox_check.pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    sandbox_check.pid = 0;
    if (waited > 0) {
      reason = FailureOf(true, status, nullptr);
    } else {
      // Reaped elsewhere, its status gone: run it again, and wait for it here.
      GError* error = nullptr;
      const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(kSandboxCheck), nullptr,
                                        static_cast<GSpawnFlags>(kSandboxCheckFlags), nullptr,
                                        nullptr, nullptr, nullptr, &status, &error);
      reason = FailureOf(ran, status, error);
    }
  }
  if (!reason.empty()) {
    CanNotMakeSandbox(L"（/usr/bin/bwrap）：" + reason +
                      L"。请确认已安装 bubblewrap，且系统允许用户命名空间。");
  }
}

// The sandbox binds files from the user's folders into itself where they
// exist; a folder it looks in that is a plain file, or that it may not look
// into, makes bwrap fail, and the engine then aborts the program.
void CheckUserFolders() {
  const struct {
    std::string path;
    const wchar_t* what;
  } folders[] = {
      {g_get_home_dir(), L"主文件夹（HOME）"},
      {g_get_user_config_dir(), L"配置文件夹（XDG_CONFIG_HOME）"},
      {g_get_user_cache_dir(), L"缓存文件夹（XDG_CACHE_HOME）"},
      {g_get_user_data_dir(), L"数据文件夹（XDG_DATA_HOME）"},
      {g_get_user_runtime_dir(), L"运行时文件夹（XDG_RUNTIME_DIR）"},
  };
  for (const auto& folder : folders) {
    struct stat info {};
    int error = 0;
    if (::stat(folder.path.c_str(), &info) != 0) {
      error = errno == ENOENT ? 0 : errno;  // missing is fine: nothing to bind
    } else if (!S_ISDIR(info.st_mode)) {
      error = ENOTDIR;
    }
    if (error != 0) {
      CanNotMakeSandbox(L"：" + std::wstring(folder.what) + L" " + DisplayPath(folder.path) +
                        L" 不可用：" + SystemErrorText(error) + L"。");
    }
  }
  // The engine reads the runtime folder's name (GLib gives the cache folder
  // when none is set) as UTF-8 to place its D-Bus proxies' sockets; named in
  // another encoding, the folder it binds isn't there, and it aborts.
  const std::string runtime = g_get_user_runtime_dir();
  if (!g_utf8_validate(runtime.c_str(), -1, nullptr)) {
    CanNotMakeSandbox(L"：运行时文件夹（XDG_RUNTIME_DIR，未设置时为缓存文件夹）" +
                      DisplayPath(runtime) + L" 的名称不是 UTF-8 编码，网页引擎无法使用。");
  }
}

// The folder of a D-Bus socket's path as the engine reads it from an address,
// its escapes (%20) left as they are: it binds that folder into the sandbox of
// its D-Bus proxy.
std::string SocketFolderAsTheEngineReadsIt(const std::string& address) {
  if (address.rfind("unix:", 0) != 0) return {};
  const size_t key = address.find("path=");
  if (key == std::string::npos) return {};
  const size_t start = key + 5;
  const std::string path = address.substr(start, address.find(',', start) - start);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// How long start-up waits for the session bus to say where the accessibility
// bus is: a bus that takes longer is hung, and the page goes without it.
constexpr gint kBusAnswerMilliseconds = 5000;

// An address with no folder for the engine to bind, where no bus answers.
constexpr char kNoAccessibilityBus[] = "unix:abstract=quillmere-no-accessibility-bus";

// Where the accessibility bus is: AT_SPI_BUS_ADDRESS, else the session bus's answer.
std::string AccessibilityBusAddress() {
  if (const char* set = g_getenv("AT_SPI_BUS_ADDRESS"); set != nullptr && *set != '\0') return set;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return {};
  std::string address;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kBusAnswerMilliseconds, nullptr, nullptr);
  if (reply != nullptr) {
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    address = text;
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return address;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The address spelled so that the engine can bind its socket's folder: as it
// is, or unescaped where D-Bus escaped a byte such as a space (%20), since the
// engine binds the folder without unescaping it and its D-Bus proxy reads
// either spelling. "" when the folder isn't there under either.
std::string BindableAddress(const std::string& address) {
  const std::string folder = SocketFolderAsTheEngineReadsIt(address);
  if (folder.empty() || IsFolder(folder)) return address;  // no folder to bind, or there
  if (folder.find('%') == std::string::npos) return {};
  gchar* unescaped = g_uri_unescape_string(address.c_str(), nullptr);
  if (unescaped == nullptr) return {};
  std::string spelled = unescaped;
  g_free(unescaped);
  return IsFolder(SocketFolderAsTheEngineReadsIt(spelled)) ? spelled : std::string();
}

// The engine sandboxes a D-Bus proxy for the accessibility bus, binding the
// bus socket's folder; a folder that isn't there aborts the program. The
// engine takes the address from AT_SPI_BUS_ADDRESS when set, which may be
// left from an earlier login (a tmux or screen session started then); else it
// asks the session bus. So: the address it will use, spelled so it binds; if
// none can be, one with no folder to bind, and the page goes without the
// accessibility bus. The toolkit's own accessibility has connected by now and
// keeps its address.
void GiveTheEngineAnAccessibilityBusItCanBind() {
  // Unset, the bus's socket lives in the runtime folder (the cache without
  // one); a path D-Bus writes as it is needs no check, and no question of the bus.
  const std::string runtime = g_get_user_runtime_dir();
  const bool plain = std::all_of(runtime.begin(), runtime.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '/' || c == '.' || c == '*';
  });
  const char* set = g_getenv("AT_SPI_BUS_ADDRESS");
  const bool was_set = set != nullptr && *set != '\0';
  if (plain && !was_set) return;
  std::string address = AccessibilityBusAddress();
  std::string bindable = BindableAddress(address);
  if (bindable.empty() && was_set) {
    // Stale: without it the engine asks the session bus, as in a fresh login.
    g_unsetenv("AT_SPI_BUS_ADDRESS");
    address = AccessibilityBusAddress();
    bindable = BindableAddress(address);
  }
  if (bindable.empty() && !address.empty()) bindable = kNoAccessibilityBus;
  if (bindable != address) g_setenv("AT_SPI_BUS_ADDRESS", bindable.c_str(), TRUE);
}

// The engine's D-Bus proxy binds the session bus socket's folder as it reads
// it from the address; a folder it can't find aborts the program.
void CheckSessionBusFolder() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) return;
  const std::string folder = SocketFolderAsTheEngineReadsIt(address);
  if (folder.empty()) return;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    CanNotMakeSandbox(L"：会话总线（DBUS_SESSION_BUS_ADDRESS）的文件夹 " + DisplayPath(folder) +
                      L" 不存在，网页引擎无法使用该地址。");
  }
}

gboolean RefuseDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;  // handled: no destination, so no file
}

void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Cancelled before the engine picks a file for it; the destination handler
  // stays in case a cancel arrives too late to stop that step.
  g_signal_connect(download, "decide-destination", G_CALLBACK(RefuseDestination), nullptr);
  webkit_download_cancel(download);
}

gboolean AnswerScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // The page is left: the next load must go ahead.
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:  // unanswered, prompt() gives null
    default:
      break;
  }
  return TRUE;  // handled: the engine draws no dialog
}

gboolean RefusePrint(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  return TRUE;  // handled: no print dialog, nothing printed
}

void EndHungPage(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_is_web_process_responsive(view)) return;
  // A script that never returns holds the page's process, and every load
  // asked of it waits behind that script for good.
  webkit_web_view_terminate_web_process(view);  // PageProcessEnded takes it from there
}

void PageProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // Ended by EndHungPage, or by the engine for passing its memory limit: the
  // load it held is asked again in a fresh process. A crash waits for the next
  // tick, so a page that crashes its process at once can't start a loop.
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) return;
  auto& page_ended = *static_cast<std::function<void()>*>(data);
  if (page_ended) page_ended();
}

void DeleteCallback(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

// Connects `handler` to the view's `signal`, with `callback` as its data for
// as long as the view lives.
void ConnectWithCallback(WebKitWebView* view, const char* signal, GCallback handler,
                         std::function<void()> callback) {
  g_signal_connect_data(view, signal, handler, new std::function<void()>(std::move(callback)),
                        DeleteCallback, GConnectFlags{});
}

void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  (*static_cast<std::function<void()>*>(data))();
}

// What the page's process may hold: of the order of a gigabyte, so a monitoring
// PC or wall screen with 2 to 4 GB keeps room for the rest of its desktop; a
// quarter of the memory on smaller machines, and never below what an ordinary
// page needs.
guint PageMemoryLimitMegabytes() {
  constexpr guint64 kMost = 1024, kLeast = 256;
  const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kMost;
  const guint64 quarter = static_cast<guint64>(pages) / 4 * static_cast<guint64>(page_size) >> 20;
  return static_cast<guint>(std::clamp(quarter, kLeast, kMost));
}

// How often the engine's processes look at their own memory. The engine's
// default (30 s) lets a page allocate gigabytes between two looks; a look
// costs a read of the process's own figures.
constexpr gdouble kMemoryPollSeconds = 1.0;

// What the engine's network process may hold. The pages' requests need well
// under 100 MB of it; the rest is what pages store (kept in memory, see
// MakeMemoryBoundedContext), and a page storing without end must not take the
// machine's memory with it.
constexpr guint kNetworkMemoryLimitMegabytes = 256;

WebKitWebContext* MakeMemoryBoundedContext() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  // Past its limit a process is ended: the page's is started afresh and its
  // load asked again (PageProcessEnded); the network process is started
  // afresh by the engine, without what pages had stored. Below the limit the
  // engine's own thresholds free what they can, so a heavy page's memory goes
  // back once the page has gone.
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  webkit_memory_pressure_settings_set_poll_interval(settings, kMemoryPollSeconds);
  // Taken by the network process when it starts, which is after this.
  webkit_memory_pressure_settings_set_memory_limit(settings, kNetworkMemoryLimitMegabytes);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_set_memory_limit(settings, PageMemoryLimitMegabytes());
  // What pages store (local storage, databases, caches, cookies) is kept in
  // memory and goes when the program ends: a page writes no file. With the
  // engine's store on disk, its network process also grew with every image a
  // page asked for, for as long as the program ran.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", settings, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(settings);
  return context;
}

}  // namespace

void StartWebEngineChecks() {
  if (Sandboxed() && !sandbox_check.started) StartSandboxCheck();
}

void ConfigureWebEngine() {
  // Once, before the first view starts the engine's processes: the engine
  // refuses to change its sandbox after that.
  static bool configured = false;
  if (configured) return;
  if (Sandboxed()) {
    CheckSandboxCanBeMade();
    CheckUserFolders();
    GiveTheEngineAnAccessibilityBusItCanBind();
    CheckSessionBusFolder();
  }
  configured = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  // Pages run in the engine's sandbox; and no cache, so every reload fetches
  // the page afresh and memory stays flat however long it runs.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The program writes no file but url.txt.
  g_signal_connect(context, "download-started", G_CALLBACK(RefuseDownload), nullptr);
}

void GuardWebView(wxWebView* view, std::function<void()> page_ended) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (native == nullptr) return;
  // The pane shows only what the program loads: a link or file dropped on it
  // would load there unasked.
  gtk_drag_dest_unset(GTK_WIDGET(native));
  g_signal_connect(native, "script-dialog", G_CALLBACK(AnswerScriptDialog), nullptr);
  g_signal_connect(native, "print", G_CALLBACK(RefusePrint), nullptr);
  // The engine tells by itself, a few seconds after a message to the page's
  // process goes unanswered: nothing here polls.
  g_signal_connect(native, "notify::is-web-process-responsive", G_CALLBACK(EndHungPage), nullptr);
  ConnectWithCallback(native, "web-process-terminated", G_CALLBACK(PageProcessEnded),
                      std::move(page_ended));
}

void WhenLoadIsAnswered(wxWebView* view, std::function<void()> answered) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (native == nullptr || !answered) return;
  // Committed: the first of the page's reply has arrived, so the request is
  // past the server; nothing done now can hold it up.
  ConnectWithCallback(native, "load-changed", G_CALLBACK(LoadChanged), std::move(answered));
}

void LoadAddress(wxWebView* view, const std::wstring& address) {
  // The engine keeps no cache (ConfigureWebEngine), so every load is fresh.
  view->LoadURL(LoadableAddress(address));
}

void CleanUpWebEngine() {
  // The sandbox leaves a folder per helper process, named after this process,
  // under the user's runtime folder (the cache folder when there is none);
  // nothing reads them once the process has gone.
  const std::string mine = "webkit-" + std::to_string(::getpid()) + "-";
  for (const char* base : {g_get_user_runtime_dir(), g_get_user_cache_dir()}) {
    const std::filesystem::path folder = std::filesystem::path(base) / ".flatpak";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(mine, 0) != 0 || it->is_symlink(error) || !it->is_directory(error)) continue;
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);  // removes a link, never its target
    }
  }
}

}  // namespace quill

// wxWebView makes its view with webkit_web_view_new() on the engine's default
// context, and a context takes its memory limit only when it is made. Defined
// here, in the program, these two take the place of the engine's own for
// every caller outside the engine, wxWebView included: the default context is
// one made with the limit, and views are made on it.
extern "C" WebKitWebContext* webkit_web_context_get_default() {
  static WebKitWebContext* const context = quill::MakeMemoryBoundedContext();
  return context;
}

extern "C" GtkWidget* webkit_web_view_new() {
  return webkit_web_view_new_with_context(webkit_web_context_get_default());
}
