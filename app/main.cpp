// The program's entry: creates Form1, runs its start-up, shows it and runs the
// event loop until it is closed.
#include <wx/app.h>
#include <wx/weakref.h>

#include "app/failure.h"
#include "app/form1.h"
#include "app/web_engine.h"
#include "app/window_system.h"
#include "history/history.h"

namespace quill {

#ifdef QUILL_BENCH_PROBE
void AddBenchProbe(Form1* form);
#endif

class QuillmereApp : public wxApp {
 public:
  QuillmereApp() { StartWebEngineChecks(); }  // they run while the toolkit starts

  bool OnInit() override {
    UseUserLanguage();
    // Before the window is made, whose pane starts the engine's processes: a
    // request to end from then on ends the program as the close box does.
    EndWithTheSession(CleanUpWebEngine);
    // Weak: a request to end met while a report is shown closes the window.
    wxWeakRef<Form1> form;
    try {
      form = new Form1(DefaultHistoryPath());
      form->RaiseLoad();
    } catch (...) {
      ReportFailure(CurrentFailureText());
    }
    if (FailureReported()) {
      // Ends with our own status rather than the toolkit's code for a failed start.
      if (form) form->Destroy();
      return true;
    }
    form->Show();
#ifdef QUILL_BENCH_PROBE
    AddBenchProbe(form);  // benchmark builds only: says when things are done
#endif
    return true;
  }

  int OnRun() override {
    if (FailureReported()) return 1;
    int status = wxApp::OnRun();
    return FailureReported() ? 1 : status;
  }

  // A failure outside the handlers (running out of memory while the toolkit
  // works, say) gets the same report as any other, not a bare abort.
  bool OnExceptionInMainLoop() override {
    ReportFailure(CurrentFailureText());
    return false;  // the loop ends, and OnRun gives status 1
  }

  int OnExit() override {
    CleanUpWebEngine();
    return wxApp::OnExit();
  }
};

}  // namespace quill

wxIMPLEMENT_APP(quill::QuillmereApp);
