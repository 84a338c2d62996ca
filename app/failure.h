// The report of an uncaught failure: a message box and the same text on
// standard error. The caller then ends the program with a non-zero status.
#pragma once

#include <string>

namespace quill {

// The user's locale for the toolkit's own texts, such as GTK's buttons and
// menus. Call once the toolkit is up, before anything can be reported.
void UseUserLanguage();

void ReportFailure(const std::wstring& what) noexcept;

// The report's text for the exception being handled: an Error's own message;
// for running out of memory, or anything else, words that say so. Call it
// inside a catch block.
std::wstring CurrentFailureText();

// Whether a failure was reported, so the program's exit status tells.
bool FailureReported();

}  // namespace quill
