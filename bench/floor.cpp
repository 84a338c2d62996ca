// The floor: the least a program on this engine can cost. One window holding
// only a web view at about:blank, with the engine set up as Quillmere sets it
// (sandbox on, no cache, the page's memory limit). Says "loaded" when the page
// is in.
#include <cstdio>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/webview.h>

#include "app/web_engine.h"

class FloorApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Floor", wxDefaultPosition, wxSize(491, 371));
    quill::ConfigureWebEngine();
    wxWebView* view = wxWebView::New(frame, wxID_ANY, wxWebViewDefaultURLStr);
    view->Bind(wxEVT_WEBVIEW_LOADED, [](wxWebViewEvent& event) {
      static bool told = false;
      if (!told) std::printf("loaded\n");
      std::fflush(stdout);
      told = true;
      event.Skip();
    });
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(FloorApp);
