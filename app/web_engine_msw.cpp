// The web engine on Windows: the system's own browser control behind
// wxWebView, the control the program was designed around.
#include <windows.h>

#include <docobj.h>
#include <exdisp.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <oleauto.h>
#include <olectl.h>
#include <wx/webview.h>

#include "app/web_engine.h"

namespace quill {

namespace {

IWebBrowser2* BrowserOf(wxWebView* view) {
  return static_cast<IWebBrowser2*>(view->GetNativeBackend());
}

// Declared by the system's headers, defined in no library MinGW ships.
const GUID kDocHostCommandHandler = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
const IID kIDocHostShowUI = {
    0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};

// The control's client site, as wx made it, with the answers of a host that
// nobody watches put in front: the control asks its site before it shows a
// page's message box, a print dialog or a script error, and asks its
// download-control ambient property before it runs or fetches anything
// active. Everything else goes to wx's own site.
class UnattendedSite final : public IOleClientSite,
                             public IOleCommandTarget,
                             public IDocHostShowUI,
                             public IDispatch {
 public:
  explicit UnattendedSite(IOleClientSite* inner) : inner_(inner) { inner_->AddRef(); }
  UnattendedSite(const UnattendedSite&) = delete;
  UnattendedSite& operator=(const UnattendedSite&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleCommandTarget) {
      *out = static_cast<IOleCommandTarget*>(this);
    } else if (iid == kIDocHostShowUI) {
      *out = static_cast<IDocHostShowUI*>(this);
    } else if (iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
    } else {
      return inner_->QueryInterface(iid, out);  // the in-place site, the UI handler, ...
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IOleClientSite: wx's
  STDMETHODIMP SaveObject() override { return inner_->SaveObject(); }
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override {
    return inner_->GetMoniker(assign, which, moniker);
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    return inner_->GetContainer(container);
  }
  STDMETHODIMP ShowObject() override { return inner_->ShowObject(); }
  STDMETHODIMP OnShowWindow(BOOL show) override { return inner_->OnShowWindow(show); }
  STDMETHODIMP RequestNewObjectLayout() override { return inner_->RequestNewObjectLayout(); }

  // IOleCommandTarget: print and script errors are answered here.
  STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                           OLECMDTEXT* text) override {
    IOleCommandTarget* inner = InnerCommands();
    if (inner == nullptr) return OLECMDERR_E_UNKNOWNGROUP;
    const HRESULT result = inner->QueryStatus(group, count, commands, text);
    inner->Release();
    return result;
  }
  STDMETHODIMP Exec(const GUID* group, DWORD id, DWORD option, VARIANT* in, VARIANT* out) override {
    if (group != nullptr && *group == kDocHostCommandHandler) {
      switch (id) {
        case OLECMDID_SHOWSCRIPTERROR:
          // Handled without a word; the page's scripts go on.
          if (out != nullptr) {
            VariantClear(out);
            out->vt = VT_BOOL;
            out->boolVal = VARIANT_TRUE;
          }
          return S_OK;
        case OLECMDID_PRINT:
        case OLECMDID_PRINT2:
        case OLECMDID_PRINTPREVIEW:
        case OLECMDID_PRINTPREVIEW2:
        case OLECMDID_SHOWPRINT:
        case OLECMDID_SHOWPAGESETUP:
          return S_OK;  // handled: no dialog, nothing printed
        default:
          break;
      }
    }
    IOleCommandTarget* inner = InnerCommands();
    if (inner == nullptr) return OLECMDERR_E_NOTSUPPORTED;
    const HRESULT result = inner->Exec(group, id, option, in, out);
    inner->Release();
    return result;
  }

  // IDocHostShowUI: a page's message box (alert, confirm) is answered Cancel
  // and never shown.
  STDMETHODIMP ShowMessage(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD,
                           LRESULT* result) override {
    if (result != nullptr) *result = IDCANCEL;
    return S_OK;
  }
  STDMETHODIMP ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override { return S_OK; }

  // IDispatch: the ambient properties; download control is ours.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* error, UINT* bad_argument) override {
    if (id == DISPID_AMBIENT_DLCONTROL && result != nullptr) {
      // Pages as they show, silent; no ActiveX controls or Java run or fetched.
      VariantClear(result);
      result->vt = VT_I4;
      result->lVal = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS | DLCTL_SILENT | DLCTL_NO_JAVA |
                     DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS;
      return S_OK;
    }
    IDispatch* inner = nullptr;
    if (FAILED(inner_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&inner)))) {
      return DISP_E_MEMBERNOTFOUND;
    }
    const HRESULT answer =
        inner->Invoke(id, iid, locale, flags, params, result, error, bad_argument);
    inner->Release();
    return answer;
  }

 private:
  ~UnattendedSite() { inner_->Release(); }

  IOleCommandTarget* InnerCommands() {
    IOleCommandTarget* inner = nullptr;
    if (FAILED(inner_->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&inner)))) {
      return nullptr;
    }
    return inner;
  }

  LONG refs_ = 1;
  IOleClientSite* inner_;
};

// Puts UnattendedSite in front of the control's site. Documents ask the site
// as each page loads, so it holds for every load from now on.
void AnswerForAnUnattendedHost(IWebBrowser2* browser) {
  IOleObject* object = nullptr;
  if (FAILED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) return;
  IOleClientSite* site = nullptr;
  if (SUCCEEDED(object->GetClientSite(&site)) && site != nullptr) {
    auto* unattended = new UnattendedSite(site);
    object->SetClientSite(unattended);
    unattended->Release();
    site->Release();
    IOleControl* control = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control)))) {
      control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
      control->Release();
    }
  }
  object->Release();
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
  IWebBrowser2* browser = BrowserOf(view);
  if (browser == nullptr) return;
  browser->put_Silent(VARIANT_TRUE);
  // And what Silent doesn't cover: print(), and the page's message boxes
  // where the control asks its host first.
  AnswerForAnUnattendedHost(browser);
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
