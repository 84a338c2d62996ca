// What the window system does differently on each platform, for Form1. One
// file per toolkit port implements it.
#pragma once

#include <vector>

#include <wx/colour.h>
#include <wx/gdicmn.h>

class wxStaticText;
class wxTopLevelWindow;
class wxWindow;

namespace quill {

// Makes the window's native window before the window is shown: its frame is
// known then, so its outer size can be read (where the toolkit draws the
// frame itself, on a Wayland desktop, it comes with the native window), and
// the desktop ties it to the program's menu entry.
void MakeNativeWindow(wxTopLevelWindow* window);

// The window's outer size: its client area and the frame around it, as the
// user sees it (no invisible shadow counted in). Gives this outer size, even
// when something outside the toolkit (a window manager that ignores size
// hints, or none at all) resized it.
wxSize OuterSize(const wxTopLevelWindow* window);
void SetOuterSize(wxTopLevelWindow* window, const wxSize& size);

// Keeps the window, whose size is fixed, out of full screen: a window manager
// may offer it to any window whatever its size hints, so a request for it is
// turned down as soon as it is granted.
void RefuseFullScreen(wxTopLevelWindow* window);

// Dots per logical inch for the window: twips (1440 to the inch) are laid out
// at this many pixels to the inch.
double LogicalDotsPerInch(wxWindow* window);

// Makes the keyboard focus move through `order` with Tab, and back with
// Shift+Tab, skipping disabled controls, also where it leaves the web view's
// page. `window` is the top-level window that holds them.
void SetFocusOrder(wxTopLevelWindow* window, const std::vector<wxWindow*>& order);

// Names `control`, for assistive technology, after the caption beside it (a
// screen reader says "刷新时间间隔： text"), and ties the two together where
// the window system can.
void NameAfterCaption(wxWindow* control, wxStaticText* caption);

// The colour the window system paints `panel` with, where nothing is drawn on
// it: for a label that must look part of it while being opaque.
wxColour PanelBackground(wxWindow* panel);

// Names a control without a caption for assistive technology.
void NameForAssistiveTechnology(wxWindow* control, const wxString& name);

// Makes `label` the window's status line for assistive technology: a status
// bar, whose text a screen reader reads on demand.
void MakeStatusLine(wxStaticText* label);
// Has a screen reader say the status line's text now, as an urgent message,
// rather than only when asked.
void AnnounceStatusLine(wxStaticText* label);

// Ends the program as closing its window does when the session ends it: a
// request to end (SIGTERM, SIGHUP or SIGINT under Linux) closes the top
// window; when the display is lost no window can be closed, so `last_words`
// runs and the process ends with status 0.
void EndWithTheSession(void (*last_words)());

// A one-line box takes only the first line of text pasted into it (a
// spreadsheet cell or a terminal line comes with a line end), as the
// system's own one-line boxes do.
void TakeFirstLineOfPastes(wxWindow* box);

}  // namespace quill
