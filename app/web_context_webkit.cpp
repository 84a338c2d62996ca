// Why every page is limited: all of them run on one context that the program
// makes with the engine's memory limits, and the pane's view is made on it
// (web_pane_webkit.cpp). A page refreshed unattended for days must not take
// the machine's memory, nor write files.
#include <algorithm>
#include <csignal>

#include <unistd.h>

#include "app/web_engine.h"
#include "app/web_engine_webkit.h"

namespace quill {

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

namespace {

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

WebKitWebContext* MakeBoundedContext() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  // Past its limit a process is ended: the page's is started afresh and its
  // load asked again (the pane's page_ended); the network process is started
  // afresh by the engine, and what pages stored is read again from its
  // folders. Below the limit the engine's own thresholds free what they can,
  // so a heavy page's memory goes back once the page has gone.
  // The engine looks at its default pace; MemoryWatch looks often, cheaply.
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  // Taken by the network process when it starts, which is after this.
  webkit_memory_pressure_settings_set_memory_limit(settings, kNetworkMemoryLimitMegabytes);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_set_memory_limit(settings, PageMemoryLimitMegabytes());
  WebKitWebsiteDataManager* data = MakeWebsiteStore();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", settings, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(settings);
  // Pages run in the engine's sandbox; and no memory cache, so every reload
  // fetches the page afresh and memory stays flat however long it runs.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Pages write no file but into the engine's bounded store.
  g_signal_connect(context, "download-started", G_CALLBACK(RefuseDownload), nullptr);
  return context;
}

}  // namespace

WebKitWebContext* BoundedWebContext() {
  static WebKitWebContext* const context = MakeBoundedContext();
  return context;
}

void StartWebEngineChecks() {
  // Whatever started the program may have left SIGCHLD ignored, which is
  // inherited through exec: the system then reaps every child at once, and
  // neither the sandbox check nor the engine can read how its children ended.
  std::signal(SIGCHLD, SIG_DFL);
  if (Sandboxed()) StartSandboxCheck();
}

void ConfigureWebEngine() {
  // Once, before the pane starts the engine's processes: the engine refuses
  // to change its sandbox after that.
  static bool configured = false;
  if (configured) return;
  if (Sandboxed()) {
    CheckSandboxCanBeMade();
    CheckUserFolders();
    GiveTheEngineAnAccessibilityBusItCanBind();
    GiveTheEngineAWaylandSocketItCanBind();
    CheckSessionBusFolder();
  }
  configured = true;
  BoundedWebContext();
}

}  // namespace quill
