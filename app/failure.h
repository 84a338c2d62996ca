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

// Whether a failure was reported, so the program's exit status tells; and
// whether its report is being shown now, in a nested event loop.
bool FailureReported();
bool ReportShowing();

// Inside a catch block, outside any handler: reports the failure (once) and
// ends the event loop, so the program ends with status 1.
void EndOnUncaughtFailure() noexcept;

// Runs a callback that C code calls (GLib, GTK, the web engine, ATK). An
// exception can't pass back through C, where it would end the program with a
// signal and no word: it is reported, and the program ends with status 1.
template <typename Callback>
void RunFromC(Callback&& callback) noexcept {
  try {
    callback();
  } catch (...) {
    EndOnUncaughtFailure();
  }
}

// The same, for a callback that must answer: `otherwise` after a failure.
template <typename Result, typename Callback>
Result RunFromC(Result otherwise, Callback&& callback) noexcept {
  try {
    return callback();
  } catch (...) {
    EndOnUncaughtFailure();
    return otherwise;
  }
}

}  // namespace quill
