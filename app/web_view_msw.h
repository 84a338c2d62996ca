// The system's browser control behind wxWebView, guarded for an unattended
// host: what WebPane (web_pane_msw.cpp) does with the view on Windows.
#pragma once

#include <string>

#include <oleidl.h>

#include "app/web_engine.h"

class wxActiveXEvent;
class wxWebView;

namespace quill {

// The view's control shows no dialog of its own (script dialogs, download
// prompts, print), opens no window, and loads nothing dropped on it; its
// events reach the pane's through one handler. Made before the view is used,
// and gone before the view goes: from then on nothing of the control's
// reaches the pane, nor wx's site through the program's.
class GuardedView {
 public:
  GuardedView(wxWebView* view, WebPane::Events events);
  ~GuardedView();
  GuardedView(const GuardedView&) = delete;
  GuardedView& operator=(const GuardedView&) = delete;

 private:
  void OnEvent(wxActiveXEvent& event);

  wxWebView* view_;
  WebPane::Events events_;
  IOleClientSite* site_ = nullptr;  // the program's, in front of wx's
};

// Begins loading the address in the view, afresh from the network, never from
// a cache; the address goes through LoadableAddress first.
void LoadAddress(wxWebView* view, const std::wstring& address);

}  // namespace quill
