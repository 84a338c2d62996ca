// The line the benchmark's programs print when their web view has first
// loaded its page, so the suite can time them from outside.
#pragma once

#include <cstdio>

#include <webkit2/webkit2.h>

// `widget` is the engine's view, or holds it (a scroll pane holds it in a viewport).
inline void PrintLoadedOnce(GtkWidget* widget) {
  while (widget != nullptr && !WEBKIT_IS_WEB_VIEW(widget) && GTK_IS_BIN(widget)) {
    widget = gtk_bin_get_child(GTK_BIN(widget));
  }
  if (widget == nullptr || !WEBKIT_IS_WEB_VIEW(widget)) return;
  g_signal_connect(widget, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     static bool told = false;
                     if (event != WEBKIT_LOAD_FINISHED || told) return;
                     told = true;
                     std::printf("loaded\n");
                     std::fflush(stdout);
                   }),
                   nullptr);
}
