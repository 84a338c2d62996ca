// The user's folders and buses that the engine binds into its sandbox. A
// folder it looks for that isn't there, or isn't a folder, makes bwrap fail
// and the engine abort the program: each is checked first, and reported.
#include <algorithm>
#include <cerrno>
#include <string>

#include <gdk/gdkwayland.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/web_engine_webkit.h"
#include "history/codepage.h"
#include "history/error.h"

namespace quill {

namespace {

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

}  // namespace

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

std::string WaylandLinkName() { return "quillmere-wayland-" + std::to_string(::getpid()); }

// The sandbox binds the Wayland socket it finds at the runtime folder joined
// with WAYLAND_DISPLAY. A display given as a path is not there, so the page's
// process can't reach it and the engine aborts the program. Such a socket gets
// a link of this process's own in the runtime folder, and the engine its name.
void GiveTheEngineAWaylandSocketItCanBind() {
  const char* display = g_getenv("WAYLAND_DISPLAY");
  if (display == nullptr || !g_path_is_absolute(display) ||
      !GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
    return;
  }
  const std::string name = WaylandLinkName();
  const std::string link = std::string(g_get_user_runtime_dir()) + "/" + name;
  ::unlink(link.c_str());  // one left by an earlier process of this number
  if (::symlink(display, link.c_str()) != 0) {
    const int error = errno;
    CanNotMakeSandbox(L"：无法在运行时文件夹中为 Wayland 显示 " + DisplayPath(display) +
                      L" 建立链接 " + DisplayPath(link) + L"：" + SystemErrorText(error) + L"。");
  }
  g_setenv("WAYLAND_DISPLAY", name.c_str(), TRUE);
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

}  // namespace quill
