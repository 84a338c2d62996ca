// What the window system does differently on each platform, for Form1. One
// file per toolkit port implements it.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace quill {

// Gives the window this outer size, even when something outside the toolkit
// (a window manager that ignores size hints, or none at all) resized it.
void SetOuterSize(wxTopLevelWindow* window, const wxSize& size);

}  // namespace quill
