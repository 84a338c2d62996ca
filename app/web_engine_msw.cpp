// The web engine on Windows: the system's own browser control behind
// wxWebView, the control the program was designed around.
#include <windows.h>

#include <docobj.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <oleauto.h>
#include <olectl.h>
#include <urlmon.h>
#include <utility>
#include <vector>

#include <wx/defs.h>  // before activex.h, which reads wxUSE_ACTIVEX
#include <wx/msw/ole/activex.h>
#include <wx/webview.h>

#include "app/unattended_site_msw.h"
#include "app/web_engine.h"
#include "app/web_view_msw.h"

namespace quill {

const GUID kDocHostCommandHandler = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
const IID kIDocHostShowUI = {
    0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
const IID kIDocHostUIHandler = {
    0xbd3f23c0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};

namespace {

IWebBrowser2* BrowserOf(wxWebView* view) {
  return static_cast<IWebBrowser2*>(view->GetNativeBackend());
}

// Calls `call` on the inner site's `Interface`, or answers `otherwise` when it
// has none; E_UNEXPECTED once the inner site has been let go.
template <typename Interface, typename Call>
HRESULT Forward(IUnknown* inner, const IID& iid, Call call, HRESULT otherwise = E_NOTIMPL) {
  if (inner == nullptr) return E_UNEXPECTED;
  Interface* face = nullptr;
  if (FAILED(inner->QueryInterface(iid, reinterpret_cast<void**>(&face))) || face == nullptr) {
    return otherwise;
  }
  const HRESULT result = call(face);
  face->Release();
  return result;
}

// The control's client site, as wx made it, with the answers of a host that
// nobody watches put in front: the control asks its site before it shows a
// page's message box, a print dialog or a script error, and asks its
// download-control ambient property before it runs or fetches anything
// active. It is one COM object: every interface it hands out is its own, with
// the same IUnknown, and what it doesn't answer itself goes to wx's site from
// inside its methods, so no caller can reach wx's site past these answers.
class UnattendedSite final : public IOleClientSite,
                             public IOleInPlaceSiteEx,
                             public IOleControlSite,
                             public IDocHostUIHandler,
                             public IOleCommandTarget,
                             public IDocHostShowUI,
                             public IDispatch {
 public:
  explicit UnattendedSite(IOleClientSite* inner) : inner_(inner) {
    inner_->AddRef();
    // What wx's site offers is fixed now, so each answer below stays the same.
    for (const IID* iid : {&IID_IOleWindow, &IID_IOleInPlaceSite, &IID_IOleInPlaceSiteEx,
                           &IID_IOleControlSite, &kIDocHostUIHandler}) {
      IUnknown* face = nullptr;
      if (SUCCEEDED(inner_->QueryInterface(*iid, reinterpret_cast<void**>(&face))) &&
          face != nullptr) {
        face->Release();
        offered_.push_back(*iid);
      }
    }
  }
  UnattendedSite(const UnattendedSite&) = delete;
  UnattendedSite& operator=(const UnattendedSite&) = delete;

  // Before wx deletes its site, which it does with its view whatever the
  // site's count.
  void Detach() {
    if (inner_ == nullptr) return;
    inner_->Release();
    inner_ = nullptr;
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleCommandTarget) {
      *out = static_cast<IOleCommandTarget*>(this);
    } else if (iid == kIDocHostShowUI) {
      *out = static_cast<IDocHostShowUI*>(this);
    } else if (iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
    } else if (!Offered(iid)) {
      return E_NOINTERFACE;
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite ||
               iid == IID_IOleInPlaceSiteEx) {
      *out = static_cast<IOleInPlaceSiteEx*>(this);
    } else if (iid == IID_IOleControlSite) {
      *out = static_cast<IOleControlSite*>(this);
    } else {
      *out = static_cast<IDocHostUIHandler*>(this);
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
  STDMETHODIMP SaveObject() override {
    return Client([&](IOleClientSite* s) { return s->SaveObject(); });
  }
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override {
    return Client([&](IOleClientSite* s) { return s->GetMoniker(assign, which, moniker); });
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    return Client([&](IOleClientSite* s) { return s->GetContainer(container); });
  }
  STDMETHODIMP ShowObject() override {
    return Client([&](IOleClientSite* s) { return s->ShowObject(); });
  }
  STDMETHODIMP OnShowWindow(BOOL show) override {
    return Client([&](IOleClientSite* s) { return s->OnShowWindow(show); });
  }
  STDMETHODIMP RequestNewObjectLayout() override {
    return Client([&](IOleClientSite* s) { return s->RequestNewObjectLayout(); });
  }

  // IOleWindow, IOleInPlaceSite, IOleInPlaceSiteEx: wx's
  STDMETHODIMP GetWindow(HWND* window) override {
    return Site([&](IOleInPlaceSite* s) { return s->GetWindow(window); });
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override {
    return Site([&](IOleInPlaceSite* s) { return s->ContextSensitiveHelp(enter); });
  }
  STDMETHODIMP CanInPlaceActivate() override {
    return Site([&](IOleInPlaceSite* s) { return s->CanInPlaceActivate(); });
  }
  STDMETHODIMP OnInPlaceActivate() override {
    return Site([&](IOleInPlaceSite* s) { return s->OnInPlaceActivate(); });
  }
  STDMETHODIMP OnUIActivate() override {
    return Site([&](IOleInPlaceSite* s) { return s->OnUIActivate(); });
  }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    return Site([&](IOleInPlaceSite* s) {
      return s->GetWindowContext(frame, document, position, clip, info);
    });
  }
  STDMETHODIMP Scroll(SIZE extent) override {
    return Site([&](IOleInPlaceSite* s) { return s->Scroll(extent); });
  }
  STDMETHODIMP OnUIDeactivate(BOOL undoable) override {
    return Site([&](IOleInPlaceSite* s) { return s->OnUIDeactivate(undoable); });
  }
  STDMETHODIMP OnInPlaceDeactivate() override {
    return Site([&](IOleInPlaceSite* s) { return s->OnInPlaceDeactivate(); });
  }
  STDMETHODIMP DiscardUndoState() override {
    return Site([&](IOleInPlaceSite* s) { return s->DiscardUndoState(); });
  }
  STDMETHODIMP DeactivateAndUndo() override {
    return Site([&](IOleInPlaceSite* s) { return s->DeactivateAndUndo(); });
  }
  STDMETHODIMP OnPosRectChange(LPCRECT position) override {
    return Site([&](IOleInPlaceSite* s) { return s->OnPosRectChange(position); });
  }
  STDMETHODIMP OnInPlaceActivateEx(BOOL* no_redraw, DWORD flags) override {
    return SiteEx([&](IOleInPlaceSiteEx* s) { return s->OnInPlaceActivateEx(no_redraw, flags); });
  }
  STDMETHODIMP OnInPlaceDeactivateEx(BOOL no_redraw) override {
    return SiteEx([&](IOleInPlaceSiteEx* s) { return s->OnInPlaceDeactivateEx(no_redraw); });
  }
  STDMETHODIMP RequestUIActivate() override {
    return SiteEx([&](IOleInPlaceSiteEx* s) { return s->RequestUIActivate(); });
  }

  // IOleControlSite: wx's
  STDMETHODIMP OnControlInfoChanged() override {
    return Control([&](IOleControlSite* c) { return c->OnControlInfoChanged(); });
  }
  STDMETHODIMP LockInPlaceActive(BOOL lock) override {
    return Control([&](IOleControlSite* c) { return c->LockInPlaceActive(lock); });
  }
  STDMETHODIMP GetExtendedControl(IDispatch** control) override {
    return Control([&](IOleControlSite* c) { return c->GetExtendedControl(control); });
  }
  STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override {
    return Control(
        [&](IOleControlSite* c) { return c->TransformCoords(himetric, container, flags); });
  }
  STDMETHODIMP TranslateAccelerator(MSG* message, DWORD modifiers) override {
    return Control([&](IOleControlSite* c) { return c->TranslateAccelerator(message, modifiers); });
  }
  STDMETHODIMP OnFocus(BOOL got) override {
    return Control([&](IOleControlSite* c) { return c->OnFocus(got); });
  }
  STDMETHODIMP ShowPropertyFrame() override {
    return Control([&](IOleControlSite* c) { return c->ShowPropertyFrame(); });
  }

  // IDocHostUIHandler: wx's
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* at, IUnknown* target, IDispatch* object) override {
    return Ui([&](IDocHostUIHandler* u) { return u->ShowContextMenu(id, at, target, object); });
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    return Ui([&](IDocHostUIHandler* u) { return u->GetHostInfo(info); });
  }
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                      IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) override {
    return Ui([&](IDocHostUIHandler* u) { return u->ShowUI(id, active, target, frame, document); });
  }
  STDMETHODIMP HideUI() override {
    return Ui([&](IDocHostUIHandler* u) { return u->HideUI(); });
  }
  STDMETHODIMP UpdateUI() override {
    return Ui([&](IDocHostUIHandler* u) { return u->UpdateUI(); });
  }
  STDMETHODIMP EnableModeless(BOOL enable) override {
    return Ui([&](IDocHostUIHandler* u) { return u->EnableModeless(enable); });
  }
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override {
    return Ui([&](IDocHostUIHandler* u) { return u->OnDocWindowActivate(activate); });
  }
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override {
    return Ui([&](IDocHostUIHandler* u) { return u->OnFrameWindowActivate(activate); });
  }
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override {
    return Ui([&](IDocHostUIHandler* u) { return u->ResizeBorder(border, window, frame); });
  }
  STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID* group, DWORD id) override {
    return Ui([&](IDocHostUIHandler* u) { return u->TranslateAccelerator(message, group, id); });
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override {
    return Ui([&](IDocHostUIHandler* u) { return u->GetOptionKeyPath(key, reserved); });
  }
  STDMETHODIMP GetDropTarget(IDropTarget* target, IDropTarget** replacement) override {
    return Ui([&](IDocHostUIHandler* u) { return u->GetDropTarget(target, replacement); });
  }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    return Ui([&](IDocHostUIHandler* u) { return u->GetExternal(external); });
  }
  STDMETHODIMP TranslateUrl(DWORD reserved, LPWSTR url, LPWSTR* translated) override {
    return Ui([&](IDocHostUIHandler* u) { return u->TranslateUrl(reserved, url, translated); });
  }
  STDMETHODIMP FilterDataObject(IDataObject* in, IDataObject** out) override {
    return Ui([&](IDocHostUIHandler* u) { return u->FilterDataObject(in, out); });
  }

  // IOleCommandTarget: print and script errors are answered here.
  STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                           OLECMDTEXT* text) override {
    return Forward<IOleCommandTarget>(
        inner_, IID_IOleCommandTarget,
        [&](IOleCommandTarget* t) { return t->QueryStatus(group, count, commands, text); },
        OLECMDERR_E_UNKNOWNGROUP);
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
    return Forward<IOleCommandTarget>(
        inner_, IID_IOleCommandTarget,
        [&](IOleCommandTarget* t) { return t->Exec(group, id, option, in, out); },
        OLECMDERR_E_NOTSUPPORTED);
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
    return Forward<IDispatch>(
        inner_, IID_IDispatch,
        [&](IDispatch* d) {
          return d->Invoke(id, iid, locale, flags, params, result, error, bad_argument);
        },
        DISP_E_MEMBERNOTFOUND);
  }

 private:
  ~UnattendedSite() { Detach(); }

  bool Offered(REFIID iid) const {
    for (const IID& offered : offered_) {
      if (offered == iid) return true;
    }
    return false;
  }
  template <typename Call>
  HRESULT Client(Call call) {
    return Forward<IOleClientSite>(inner_, IID_IOleClientSite, call);
  }
  template <typename Call>
  HRESULT Site(Call call) {
    return Forward<IOleInPlaceSite>(inner_, IID_IOleInPlaceSite, call);
  }
  template <typename Call>
  HRESULT SiteEx(Call call) {
    return Forward<IOleInPlaceSiteEx>(inner_, IID_IOleInPlaceSiteEx, call);
  }
  template <typename Call>
  HRESULT Control(Call call) {
    return Forward<IOleControlSite>(inner_, IID_IOleControlSite, call);
  }
  template <typename Call>
  HRESULT Ui(Call call) {
    return Forward<IDocHostUIHandler>(inner_, kIDocHostUIHandler, call);
  }

  LONG refs_ = 1;
  IOleClientSite* inner_;
  std::vector<IID> offered_;
};

// Puts UnattendedSite in front of the control's site. Documents ask the site
// as each page loads, so it holds for every load from now on. Gives the site,
// with a reference for the caller, or null.
IOleClientSite* AnswerForAnUnattendedHost(IWebBrowser2* browser) {
  IOleObject* object = nullptr;
  if (FAILED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
    return nullptr;
  }
  IOleClientSite* site = nullptr;
  IOleClientSite* unattended = nullptr;
  if (SUCCEEDED(object->GetClientSite(&site)) && site != nullptr) {
    unattended = MakeUnattendedSite(site);
    object->SetClientSite(unattended);
    site->Release();
    IOleControl* control = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control)))) {
      control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
      control->Release();
    }
  }
  object->Release();
  return unattended;
}

// An event's argument by its place in the event's declaration (the control
// passes them last first), or null.
VARIANTARG* Argument(const DISPPARAMS& params, UINT place) {
  return place < params.cArgs ? &params.rgvarg[params.cArgs - 1 - place] : nullptr;
}

wxString StringIn(const VARIANTARG* argument) {
  if (argument == nullptr) return {};
  const VARIANT* value = argument;
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal != nullptr) value = value->pvarVal;
  BSTR text = nullptr;
  if (value->vt == VT_BSTR) text = value->bstrVal;
  if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr) text = *value->pbstrVal;
  return text != nullptr ? wxString(text, SysStringLen(text)) : wxString();
}

}  // namespace

IOleClientSite* MakeUnattendedSite(IOleClientSite* wx_site) { return new UnattendedSite(wx_site); }

void DetachUnattendedSite(IOleClientSite* site) { static_cast<UnattendedSite*>(site)->Detach(); }

void StartWebEngineChecks() {
  // The control needs no checks.
}

void ConfigureWebEngine() {
  // An address with a user and password in it (a router's
  // http://admin:password@router/) loads with them: the control refuses such
  // addresses by default, and its login prompt, silenced with its other
  // dialogs, can't be reached either. For this process only: the program
  // writes no registry key. (wx can raise the control's emulation level, but
  // only through one.)
  static bool configured = false;
  if (configured) return;
  configured = true;
  CoInternetSetFeatureEnabled(FEATURE_HTTP_USERNAME_PASSWORD_DISABLE, SET_FEATURE_ON_PROCESS,
                              FALSE);
}

GuardedView::GuardedView(wxWebView* view, WebPane::Events events)
    : view_(view), events_(std::move(events)) {
  // A silent control shows no dialog of its own: no script dialog (alert()
  // is dismissed, confirm() and prompt() get no answer) and no download
  // prompt, so a download never starts and no file is written.
  IWebBrowser2* browser = BrowserOf(view);
  if (browser == nullptr) return;
  browser->put_Silent(VARIANT_TRUE);
  // The pane shows only what the program loads: a link or file dropped on it
  // would load there unasked.
  browser->put_RegisterAsDropTarget(VARIANT_FALSE);
  view_->Bind(wxEVT_ACTIVEX, &GuardedView::OnEvent, this);
  // And what Silent doesn't cover: print(), and the page's message boxes
  // where the control asks its host first.
  site_ = AnswerForAnUnattendedHost(browser);
}

GuardedView::~GuardedView() {
  // Before the view goes: an event the control fires while it closes finds
  // no handler, and wx's site, which wx deletes whatever its count, is
  // reached through ours no more.
  view_->Unbind(wxEVT_ACTIVEX, &GuardedView::OnEvent, this);
  if (site_ == nullptr) return;
  DetachUnattendedSite(site_);
  site_->Release();
}

// wx hands every argument its handlers read back to the control, converted
// afresh into the control's own argument list, where nobody frees it: a copy
// of the address at every navigation event, several a load, for the life of
// the program (a 2 KB address: 9 KB a reload). So the events whose arguments
// wx reads stop here, before wx's handler, and are read where they stand.
// Of wx's events for them the program uses only the title's. (wx's own
// back-and-forward list, filled at DocumentComplete, stays empty with it.)
void GuardedView::OnEvent(wxActiveXEvent& event) {
  const wxActiveXEventNativeMSW* native = event.GetNativeParameters();
  if (native == nullptr || native->pDispParams == nullptr) {
    event.Skip();
    return;
  }
  const DISPPARAMS& params = *native->pDispParams;
  switch (event.GetDispatchId()) {
    case DISPID_TITLECHANGE:
      if (events_.title_changed) events_.title_changed(StringIn(Argument(params, 0)));
      return;
    case DISPID_NEWWINDOW3:
      // A page opens no window: every new window is cancelled, as wx does.
      if (VARIANTARG* cancel = Argument(params, 1);
          cancel != nullptr && cancel->vt == (VT_BYREF | VT_BOOL) && cancel->pboolVal != nullptr) {
        *cancel->pboolVal = VARIANT_TRUE;
      }
      return;
    case DISPID_NAVIGATECOMPLETE2:
      // The page has begun to arrive.
      if (events_.load_answered) events_.load_answered();
      return;
    case DISPID_BEFORENAVIGATE2:
    case DISPID_DOCUMENTCOMPLETE:
    case DISPID_NAVIGATEERROR:
      return;
    default:
      event.Skip();  // wx reads nothing of these
  }
}

void LoadAddress(wxWebView* view, const std::wstring& address) {
  IWebBrowser2* browser = BrowserOf(view);
  if (browser == nullptr) {
    view->LoadURL(LoadableAddress(address));
    return;
  }
  // Navigate2 with the control's documented flags: neither read from nor
  // written to its cache, so every reload fetches the page afresh; and kept
  // out of its back-and-forward history, which would otherwise hold every
  // reload's address for the life of the program.
  VARIANT url;
  VariantInit(&url);
  url.vt = VT_BSTR;
  url.bstrVal = SysAllocString(LoadableAddress(address).wc_str());
  VARIANT flags;
  VariantInit(&flags);
  flags.vt = VT_I4;
  flags.lVal = navNoHistory | navNoReadFromCache | navNoWriteToCache;
  browser->Navigate2(&url, &flags, nullptr, nullptr, nullptr);
  VariantClear(&url);
}

void CleanUpWebEngine() {
  // The control leaves nothing behind for this process.
}

}  // namespace quill
