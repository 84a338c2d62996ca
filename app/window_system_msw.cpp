// The window system on Windows.
#include <wx/toplevel.h>

#include "app/window_system.h"

namespace quill {

void SetOuterSize(wxTopLevelWindow* window, const wxSize& size) {
  // Windows applies a size set by the program whatever changed it before.
  if (size != window->GetSize()) window->SetSize(size);
}

void SetFocusOrder(wxTopLevelWindow*, const std::vector<wxWindow*>&) {
  // Windows moves the focus through a window's controls in the order they
  // were made, which is this order, skipping disabled ones; the browser
  // control hands the focus back past its page's last link the same way.
}

double LogicalDotsPerInch(wxWindow* window) {
  // The window's own monitor, as the manifest declares per-monitor awareness.
  const int dpi = window->GetDPI().y;
  return dpi > 0 ? dpi : 96.0;
}

}  // namespace quill
