#include "app/failure.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include "history/codepage.h"
#include "history/error.h"

namespace quill {

namespace {
bool failure_reported = false;
// While a report is shown: a failure met meanwhile (a callback run by its
// nested loop) ends the program with it, not with a second report.
bool reporting = false;

// Held from start-up and given back when memory runs out, so that the report
// saying so has room to be made and shown. Untouched, it costs address space
// only.
std::unique_ptr<char[]> memory_for_the_report(new char[4 << 20]);
}  // namespace

void UseUserLanguage() {
  // The toolkit leaves the C library's locale at "C" unless asked, and then
  // GTK's own buttons read "OK" under zh_CN too. The numbers the program reads
  // don't depend on it: they are parsed by code of its own.
  wxUILocale::UseDefault();
}

namespace {

// wx's own texts in the user's language, for the report's box. Only the
// report shows any, and finding the catalogue costs start-up some
// milliseconds, so it is looked for when a report is made.
void LoadToolkitTexts() {
  if (wxTranslations::Get() != nullptr) return;
  // The language comes from the environment (LANGUAGE, LC_ALL, LANG ...).
  auto* translations = new wxTranslations;
  wxTranslations::Set(translations);
  translations->AddStdCatalog();
}

}  // namespace

bool FailureReported() { return failure_reported; }

bool ReportShowing() { return reporting; }

std::wstring CurrentFailureText() {
  try {
    throw;
  } catch (const Error& error) {
    return error.message();
  } catch (const std::bad_alloc&) {
    memory_for_the_report.reset();
    return L"内存不足。";
  } catch (const std::exception& error) {
    return L"意外错误：" + DisplayText(error.what());
  } catch (...) {
    return L"未知错误。";
  }
}

void ReportFailure(const std::wstring& what) noexcept {
  failure_reported = true;
  reporting = true;
  try {
    const std::wstring text = L"Quillmere 出错，程序将退出：\n" + what;
    // In the terminal's own encoding (GBK under zh_CN.GBK), like url.txt.
    NarrowCodec codec;
    std::fprintf(stderr, "%s\n", codec.Encode(text).c_str());
    std::fflush(stderr);
    LoadToolkitTexts();
    wxMessageDialog box(nullptr, wxString(text), L"Quillmere 错误", wxOK | wxICON_ERROR);
    // In the language of the message itself, whatever the user's locale.
    box.SetOKLabel(wxString(L"确定"));
    box.ShowModal();
  } catch (...) {
    // No room even for the report (memory gone again): a fixed line, and the
    // program still ends with status 1.
    std::fputs("Quillmere 出错，程序将退出。\n", stderr);  // UTF-8, as the source is
  }
  reporting = false;
}

void EndOnUncaughtFailure() noexcept {
  if (!reporting) {
    std::wstring text;
    try {
      text = CurrentFailureText();
    } catch (...) {
      // Only an allocation can fail there; ReportFailure's fixed line says
      // the rest if this one fails too.
      try {
        text = L"内存不足。";
      } catch (...) {
      }
    }
    ReportFailure(text);
  }
  if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
}

}  // namespace quill
