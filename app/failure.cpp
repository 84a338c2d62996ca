#include "app/failure.h"

#include <cstdio>

#include <wx/msgdlg.h>

#include "history/codepage.h"

namespace quill {

namespace {
bool failure_reported = false;
}

bool FailureReported() { return failure_reported; }

void ReportFailure(const std::wstring& what) {
  failure_reported = true;
  const std::wstring text = L"Quillmere 出错，程序将退出：\n" + what;
  std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
  std::fflush(stderr);
  wxMessageBox(wxString(text), L"Quillmere 错误", wxOK | wxICON_ERROR);
}

}  // namespace quill
