// The system's browser control behind wxWebView, guarded for an unattended
// host: what WebPane (web_pane_msw.cpp) does with the view on Windows.
#pragma once

#include <functional>
#include <string>

class wxWebView;

namespace quill {

// The control shows no dialog of its own (script dialogs, download prompts,
// print), opens no window, and loads nothing dropped on it.
void GuardWebView(wxWebView* view, std::function<void()> page_ended);

// Runs `answered` each time the page of a load asked of the view starts to arrive.
void WhenLoadIsAnswered(wxWebView* view, std::function<void()> answered);

// Begins loading the address in the view, afresh from the network, never from
// a cache; the address goes through LoadableAddress first.
void LoadAddress(wxWebView* view, const std::wstring& address);

}  // namespace quill
