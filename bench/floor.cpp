// The floor: the least a program on this engine and toolkit can cost. One wx
// window holding only the program's web pane, with the engine set up as
// Quillmere sets it (sandbox on, no cache, the memory limits), loading
// about:blank. Says "loaded" when the page is in.
#include <wx/app.h>
#include <wx/frame.h>

#include "app/web_engine.h"
#include "loaded_line.h"

class FloorApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Floor", wxDefaultPosition, wxSize(491, 371));
    pane_ = new quill::WebPane(frame, wxDefaultPosition, frame->GetClientSize(), {});
    PrintLoadedOnce(pane_->Window()->GetHandle());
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
