// The web engine on Windows: the system's own browser control behind
// wxWebView, the control the program was designed around.
#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>
#include <wx/webview.h>

#include "app/web_engine.h"

namespace quill {

namespace {

IWebBrowser2* BrowserOf(wxWebView* view) {
  return static_cast<IWebBrowser2*>(view->GetNativeBackend());
}

}  // namespace

void ConfigureWebEngine() {
  // Nothing to set for the whole process. (wx can raise the control's
  // emulation level, but only through a registry key, and the program writes
  // none.)
}

void GuardWebView(wxWebView* view, std::function<void()>) {
  // A silent control shows no dialog of its own: no script dialog (alert()
  // is dismissed, confirm() and prompt() get no answer) and no download
  // prompt, so a download never starts and no file is written.
  if (IWebBrowser2* browser = BrowserOf(view)) browser->put_Silent(VARIANT_TRUE);
}

void LoadAddress(wxWebView* view, const std::wstring& address) {
  IWebBrowser2* browser = BrowserOf(view);
  if (browser == nullptr) {
    view->LoadURL(LoadableAddress(address));
    return;
  }
  // Navigate2 with the control's documented flags: neither read from nor
  // written to its cache, so every reload fetches the page afresh.
  VARIANT url;
  VariantInit(&url);
  url.vt = VT_BSTR;
  url.bstrVal = SysAllocString(LoadableAddress(address).wc_str());
  VARIANT flags;
  VariantInit(&flags);
  flags.vt = VT_I4;
  flags.lVal = navNoReadFromCache | navNoWriteToCache;
  browser->Navigate2(&url, &flags, nullptr, nullptr, nullptr);
  VariantClear(&url);
}

void CleanUpWebEngine() {
  // The control leaves nothing behind for this process.
}

}  // namespace quill
