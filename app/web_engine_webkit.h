// What the Linux files of the web engine share: WebKitGTK set up so that no
// page can take the program or the machine over. Each concern has a file:
// the sandbox check (web_sandbox_webkit.cpp), the user's folders and buses it
// binds (web_folders_webkit.cpp), the context with its limits
// (web_context_webkit.cpp) and its store of pages' data
// (web_store_webkit.cpp), the pane's view and its policies
// (web_pane_webkit.cpp), and the clean-up (web_cleanup_webkit.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

namespace quill {

// The engine aborts the program when it can't make its sandbox, so these
// find out first and throw Error with the reason, for the user's report.
void StartSandboxCheck();
void CheckSandboxCanBeMade();
[[noreturn]] void CanNotMakeSandbox(const std::wstring& why);
void CheckUserFolders();
void GiveTheEngineAnAccessibilityBusItCanBind();
void GiveTheEngineAWaylandSocketItCanBind();
// The name of the link to the Wayland socket that the above may make in the
// runtime folder, removed at a normal end.
std::string WaylandLinkName();
void CheckSessionBusFolder();

// Whether the engine's sandbox is on (it is, but in test harnesses that
// turn it off with the engine's own switch).
bool Sandboxed();

// The one context every page runs on, made once, with the memory limits.
WebKitWebContext* BoundedWebContext();
// Where it keeps what pages store (web_store_webkit.cpp): the engine's
// folders for this program, bounded; in memory when they can't be made.
WebKitWebsiteDataManager* MakeWebsiteStore();

// The pane's pages for a failed load and for a certificate it doesn't trust
// (web_error_pages_webkit.cpp). The latter's link to go on to the host has
// the scheme kGoOnScheme, which the pane answers and no server sees.
std::string LoadFailedPage(const char* failing_uri, const GError* error);
// The host an address names; "" for none.
std::string HostOf(const char* uri);
std::string UntrustedCertificatePage(const char* host, GTlsCertificateFlags errors);
constexpr char kGoOnScheme[] = "quillmere-go-on";

// What the page's process and the engine's network process may hold, MiB.
// The pages' requests need well under 100 MB of the network process, and
// what pages store is on disk; a page that makes it hold more must not take
// the machine's memory with it.
guint PageMemoryLimitMegabytes();
constexpr guint kNetworkMemoryLimitMegabytes = 256;

// Weighs the engine's processes below this one ten times a second, from the
// main loop, and ends any past its limit: the network process at once (the
// engine starts another), a page's through `page_over_limit`.
class MemoryWatch {
 public:
  explicit MemoryWatch(std::function<void()> page_over_limit);
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;
  // A load has begun or been answered: the engine may have started processes.
  void LookForProcesses() { find_ = true; }

 private:
  struct Process;
  static gboolean OnLook(gpointer data);
  void Look();
  void Find();
  void Forget();

  std::function<void()> page_over_limit_;
  std::vector<Process> processes_;
  bool find_ = true;
  guint source_ = 0;
};

}  // namespace quill
