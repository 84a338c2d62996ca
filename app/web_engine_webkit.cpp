// The web engine on Linux: WebKitGTK behind wxWebView.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include "app/web_engine.h"

namespace quill {

namespace {

// The engine aborts the whole program when it can't make its sandbox; find
// out first, so the user gets a message instead of a crash.
void CheckSandboxCanBeMade() {
  // With this, the engine's own switch, it won't try (test harnesses only).
  if (g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") != nullptr) return;
  const char* argv[] = {"/usr/bin/bwrap", "--ro-bind",         "/",    "/",    "--unshare-pid",
                        "--unshare-ipc",  "--die-with-parent", "true", nullptr};
  gint status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(
      nullptr, const_cast<gchar**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL |
                               G_SPAWN_SEARCH_PATH_FROM_ENVP),
      nullptr, nullptr, nullptr, nullptr, &status, &error);
  std::string reason;
  if (!ran) {
    reason = error != nullptr ? error->message : "?";
    g_clear_error(&error);
  } else if (!g_spawn_check_wait_status(status, &error)) {
    reason = error != nullptr ? error->message : "?";
    g_clear_error(&error);
  }
  if (!reason.empty()) {
    throw std::runtime_error("无法为网页建立沙箱（/usr/bin/bwrap）：" + reason +
                             "。请确认已安装 bubblewrap，且系统允许用户命名空间。");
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

void EndHungPage(WebKitWebView* view, GParamSpec*, gpointer data) {
  if (webkit_web_view_get_is_web_process_responsive(view)) return;
  // A script that never returns holds the page's process, and every load
  // asked of it waits behind that script for good.
  webkit_web_view_terminate_web_process(view);
  auto& page_ended = *static_cast<std::function<void()>*>(data);
  if (page_ended) page_ended();
}

void DeletePageEnded(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void ConfigureWebEngine() {
  // Once, before the first view starts the engine's processes: the engine
  // refuses to change its sandbox after that.
  static bool configured = false;
  if (configured) return;
  CheckSandboxCanBeMade();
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
  g_signal_connect(native, "script-dialog", G_CALLBACK(AnswerScriptDialog), nullptr);
  g_signal_connect(native, "print", G_CALLBACK(RefusePrint), nullptr);
  // The engine tells by itself, a few seconds after a message to the page's
  // process goes unanswered: nothing here polls.
  g_signal_connect_data(native, "notify::is-web-process-responsive", G_CALLBACK(EndHungPage),
                        new std::function<void()>(std::move(page_ended)), DeletePageEnded,
                        GConnectFlags{});
}

void LoadAddress(wxWebView* view, const std::wstring& address) {
  // The engine keeps no cache (ConfigureWebEngine), so every load is fresh.
  view->LoadURL(LoadableAddress(address));
}

void CleanUpWebEngine() {
  // The sandbox leaves a folder per helper process, named after this process,
  // in the user's cache; nothing reads them once the process has gone.
  const std::filesystem::path folder = std::filesystem::path(g_get_user_cache_dir()) / ".flatpak";
  const std::string mine = "webkit-" + std::to_string(::getpid()) + "-";
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(mine, 0) != 0 || it->is_symlink(error) || !it->is_directory(error)) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

}  // namespace quill
