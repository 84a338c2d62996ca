// The web engine behind WebBrowser1, set up so that a page can't take the
// program over: no downloads, no page dialogs that stall the reloads. One file
// per engine implements it; nothing else in the program knows which engine runs.
#pragma once

#include <functional>
#include <string>

#include <wx/string.h>

class wxWebView;

namespace quill {

// Starts the engine's slow checks in the background, as early as possible
// (before the toolkit starts), so that they run meanwhile. Optional:
// ConfigureWebEngine takes their results, or runs them itself.
void StartWebEngineChecks();

// Settings the views share; call before making the first. Throws
// std::runtime_error when the engine's sandbox can't be made here.
void ConfigureWebEngine();

// Per view: nothing dropped on it loads there; a download is refused, writing nothing; alert() is
// dismissed, confirm() answers cancel, prompt() answers nothing and print() prints nothing, so no
// dialog ever waits for a user who isn't there. A page whose process stops answering (a script that
// never returns) has that process ended, as has one whose process passes the engine's memory limit;
// `page_ended` then runs, and the view's next load starts a fresh one.
void GuardWebView(wxWebView* view, std::function<void()> page_ended);

// Runs `answered` each time the page of a load asked of the view starts to arrive: its request
// has gone out and been answered. An engine that tells nothing of the kind never runs it.
void WhenLoadIsAnswered(wxWebView* view, std::function<void()> answered);

// After the last view has gone, at a normal end: removes what the engine left
// behind for this process.
void CleanUpWebEngine();

// Begins loading the address in the view, afresh from the network, never
// from a cache; the address goes through LoadableAddress first.
void LoadAddress(wxWebView* view, const std::wstring& address);

// The address as the engine should be given it: a bare host such as
// "www.example.com" or "localhost:8080/x" gets "http://" in front, and a
// local file's absolute path ("/home/user/page.html") becomes a file:// URL,
// percent-encoded, as the browser control the program was designed around
// opens both. Everything else, the empty text included, is passed as it is.
wxString LoadableAddress(const std::wstring& address);

}  // namespace quill
