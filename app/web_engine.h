// The web engine behind WebBrowser1, set up so that a page can't take the
// program over: no window, no file, no dialog that stalls the reloads. One set
// of files per engine implements it (_webkit: WebKitGTK; _msw: the system's
// browser control); nothing else in the program knows which engine runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace quill {

// Starts the engine's slow checks in the background, as early as possible
// (before the toolkit starts), so that they run meanwhile. Optional:
// ConfigureWebEngine takes their results, or runs them itself.
void StartWebEngineChecks();

// Settings every pane shares; runs once, before the first pane is made (the
// pane calls it). Throws Error when the engine can't run here.
void ConfigureWebEngine();

// After the last pane has gone, at a normal end: removes what the engine left
// behind for this process.
void CleanUpWebEngine();

// The address as the engine should be given it: a bare host such as
// "www.example.com" or "localhost:8080/x" gets "http://" in front, and a
// local file's absolute path ("/home/user/page.html") becomes a file:// URL,
// percent-encoded, as the browser control the program was designed around
// opens both. Everything else, the empty text included, is passed as it is.
wxString LoadableAddress(const std::wstring& address);

// The browser pane. A page in it opens no window, writes no file, and its
// dialogs (alert, confirm, prompt, print) are answered at once; nothing
// dropped on it loads there. A page whose process stops answering (a script
// that never returns) has that process ended, as has one whose process passes
// the engine's memory limit.
class WebPane {
 public:
  struct Events {
    // A load's page has started to arrive: its request is past the server.
    // An engine that doesn't tell never runs it.
    std::function<void()> load_answered;
    // The page's process was ended (hung, or over its limit); the next load
    // starts a fresh one.
    std::function<void()> page_ended;
    // The page's title changed; "" while it has none.
    std::function<void(const wxString& title)> title_changed;
  };

  // Makes the pane in `parent`, showing nothing. Throws Error when it can't be
  // made, or would run without the engine's limits.
  WebPane(wxWindow* parent, const wxPoint& pos, const wxSize& size, Events events);
  ~WebPane();
  WebPane(const WebPane&) = delete;
  WebPane& operator=(const WebPane&) = delete;

  // The pane as a window of the toolkit, owned by its parent.
  wxWindow* Window() const;

  // Begins loading the address, afresh from the network, never from a cache;
  // it goes through LoadableAddress first.
  void Load(const std::wstring& address);

  // What the pane shows now: its page's title and address, and whether a
  // load is under way.
  wxString Title() const;
  wxString Address() const;
  bool Busy() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill
