// Starts the toolkit once for all GUI tests of this binary, and runs them from
// inside its main loop, as the program's own handlers run.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/image.h>
#include <wx/init.h>

#include "tests/test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // What the pages of these tests store goes to a folder of this run, not to
  // the user's; set before GLib reads them.
  std::unique_ptr<quill::testing::TempDir> scratch;
  try {
    scratch = std::make_unique<quill::testing::TempDir>();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  ::setenv("XDG_DATA_HOME", (scratch->path() / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (scratch->path() / "cache").c_str(), 1);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "GUI tests need a display (DISPLAY); run them through tests/run-gui\n");
    return 1;
  }
  wxInitAllImageHandlers();
  // A failed wx assertion fails the test at hand instead of waiting for
  // someone to answer its dialog.
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assertion in " << func << ": " << cond << " " << msg;
  });
  int status = 1;
  wxTheApp->CallAfter([&status] {
    status = RUN_ALL_TESTS();
    wxTheApp->ExitMainLoop();
  });
  wxTheApp->SetExitOnFrameDelete(false);
  wxTheApp->OnRun();
  wxEntryCleanup();
  return status;
}
