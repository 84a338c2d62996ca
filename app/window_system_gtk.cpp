// The window system under GTK (X11 or Wayland).
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include "app/window_system.h"

namespace quill {

void SetOuterSize(wxTopLevelWindow* window, const wxSize& size) {
  if (size != window->GetSize()) window->SetSize(size);
  // GTK asks the window system for a size only when its own request changes.
  // After a resize from outside, its request is still the old one, so asking
  // again would do nothing: resize the window itself.
  GdkWindow* native = gtk_widget_get_window(window->GetHandle());
  if (native == nullptr || !gtk_widget_get_realized(window->GetHandle())) return;
  const wxSize client = window->GetClientSize();
  if (gdk_window_get_width(native) != client.x || gdk_window_get_height(native) != client.y) {
    gdk_window_resize(native, client.x, client.y);
  }
}

}  // namespace quill
