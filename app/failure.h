// The report of an uncaught failure: a message box and the same text on
// standard error. The caller then ends the program with a non-zero status.
#pragma once

#include <string>

namespace quill {

void ReportFailure(const std::wstring& what);

// Whether a failure was reported, so the program's exit status tells.
bool FailureReported();

}  // namespace quill
