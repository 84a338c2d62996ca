// The window system on Windows.
#include <windows.h>

#include <oleacc.h>
#include <wx/access.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "app/window_system.h"

namespace quill {

namespace {

// The system's own description of a control, with the name of the caption
// beside it. The system looks for a caption just before a control among the
// window's children; ours come after the controls (the focus follows that
// order), so the name is given outright, and the role with it where the
// system's guess depends on the same order.
class CaptionedAccessible : public wxAccessible {
 public:
  CaptionedAccessible(wxWindow* control, const wxString& name, wxAccRole role)
      : wxAccessible(control), name_(name), role_(role) {}

  wxAccStatus GetName(int child, wxString* name) override {
    if (child != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *name = name_;
    return wxACC_OK;
  }
  wxAccStatus GetRole(int child, wxAccRole* role) override {
    if (child != wxACC_SELF || role_ == wxROLE_NONE) return wxACC_NOT_IMPLEMENTED;
    *role = role_;
    return wxACC_OK;
  }

 private:
  wxString name_;
  wxAccRole role_;
};

// The status line: a status bar, named after its text at the moment it is read.
class StatusLineAccessible : public wxAccessible {
 public:
  explicit StatusLineAccessible(wxStaticText* label) : wxAccessible(label), label_(label) {}

  wxAccStatus GetName(int child, wxString* name) override {
    if (child != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *name = label_->GetLabel();
    return wxACC_OK;
  }
  wxAccStatus GetRole(int child, wxAccRole* role) override {
    if (child != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
    *role = wxROLE_SYSTEM_STATUSBAR;
    return wxACC_OK;
  }

 private:
  wxStaticText* label_;
};

// UI Automation's LiveSetting property, given to a window through the
// system's dynamic annotation; 2 is Assertive.
const GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED

}  // namespace

wxColour PanelBackground(wxWindow* panel) {
  // The panel's own colour, the dialog face; the frame's is AppWorkSpace.
  return panel->GetBackgroundColour();
}

void MakeStatusLine(wxStaticText* label) {
  label->SetAccessible(new StatusLineAccessible(label));
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
    return;
  }
  VARIANT assertive;
  VariantInit(&assertive);
  assertive.vt = VT_I4;
  assertive.lVal = 2;
  services->SetHwndProp(static_cast<HWND>(label->GetHandle()), OBJID_CLIENT, CHILDID_SELF,
                        kLiveSettingProperty, assertive);
  services->Release();
}

void AnnounceStatusLine(wxStaticText* label) {
  // A live region's change: Narrator and other readers say its text now.
  NotifyWinEvent(kLiveRegionChanged, static_cast<HWND>(label->GetHandle()), OBJID_CLIENT,
                 CHILDID_SELF);
}

void MakeNativeWindow(wxTopLevelWindow*) {
  // Windows draws the frame of a window from its creation.
}

wxSize OuterSize(const wxTopLevelWindow* window) { return window->GetSize(); }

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

void NameAfterCaption(wxWindow* control, wxStaticText* caption) {
  wxAccRole role = wxROLE_NONE;  // the system's own
  if (dynamic_cast<wxComboBox*>(control) != nullptr) {
    role = wxROLE_SYSTEM_COMBOBOX;
  } else if (dynamic_cast<wxTextCtrl*>(control) != nullptr) {
    role = wxROLE_SYSTEM_TEXT;
  }
  control->SetAccessible(new CaptionedAccessible(control, caption->GetLabel(), role));
}

void NameForAssistiveTechnology(wxWindow* control, const wxString& name) {
  control->SetAccessible(new CaptionedAccessible(control, name, wxROLE_NONE));
}

void TakeFirstLineOfPastes(wxWindow*) {
  // The system's one-line edit controls paste up to the first line end by themselves.
}

void RefuseFullScreen(wxTopLevelWindow*) {
  // Windows puts no window into full screen of its own accord.
}

void EndWithTheSession(void (*)()) {
  // Windows ends a session by closing each window (WM_QUERYENDSESSION, then
  // WM_ENDSESSION), which the toolkit turns into the close box's own close.
}

}  // namespace quill
