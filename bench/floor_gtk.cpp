// The second floor: a bare GTK window holding a WebKit view, no wx, on a
// context with the settings Quillmere gives its own (sandbox on, no cache,
// the memory limits, what pages store in memory). Loads about:blank and says
// "loaded" when the page is in.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "loaded_line.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 1.0);
  webkit_memory_pressure_settings_set_memory_limit(settings, 256);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_set_memory_limit(settings, 1024);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", settings, nullptr));
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 491, 371);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  PrintLoadedOnce(view);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
