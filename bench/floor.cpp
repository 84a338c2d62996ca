// The floor: the least a program on this engine and toolkit can cost. One wx
// window holding only the program's web pane, with the engine set up as
// Quillmere sets it (sandbox on, no cache, the memory limits), loading
// about:blank. Says "loaded" when the page is in.
#include <cstdio>

#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/frame.h>

#include "app/web_engine.h"

class FloorApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Floor", wxDefaultPosition, wxSize(491, 371));
    pane_ = new quill::WebPane(frame, wxDefaultPosition, frame->GetClientSize(), {});
    g_signal_connect(pane_->Window()->GetHandle(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       static bool told = false;
                       if (event != WEBKIT_LOAD_FINISHED || told) return;
                       told = true;
                       std::printf("loaded\n");
                       std::fflush(stdout);
                     }),
                     nullptr);
    pane_->Load(L"about:blank");
    frame->Show();
    return true;
  }
  int OnExit() override {
    delete pane_;
    return wxApp::OnExit();
  }

 private:
  quill::WebPane* pane_ = nullptr;
};

wxIMPLEMENT_APP(FloorApp);
