// The browser control's events as the program's web view takes them: fired
// straight at the sink wx connected to the control, as the control fires
// them. Every argument must come back as the control passed it (a string
// converted into its place is never freed), with the page's title still
// passed on, the page's first arrival told and every new window cancelled.
#include <windows.h>

#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>
#include <oleidl.h>
#include <urlmon.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/webview.h>

#include "app/web_engine.h"
#include "app/web_view_msw.h"

namespace quill {
namespace {

class WebEngineEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(GetModuleHandleW(nullptr)));
  }
  static void TearDownTestSuite() { wxEntryCleanup(); }

  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "events");
    view_ = wxWebView::New(frame_, wxID_ANY);
    ASSERT_NE(view_, nullptr);
    WebPane::Events events;
    events.load_answered = [this] { ++answered_; };
    events.title_changed = [this](const wxString& title) { titles_.push_back(title); };
    guard_ = std::make_unique<GuardedView>(view_, std::move(events));
    sink_ = WxSink();
    ASSERT_NE(sink_, nullptr);
  }
  void TearDown() override {
    if (sink_ != nullptr) sink_->Release();
    guard_.reset();  // as the pane goes, before its view
    frame_->Destroy();
    wxTheApp->ProcessIdle();  // deletes it, as the event loop would
  }

  // The sink wx connected to the control's DWebBrowserEvents2.
  IDispatch* WxSink() {
    auto* browser = static_cast<IWebBrowser2*>(view_->GetNativeBackend());
    IConnectionPointContainer* points = nullptr;
    IConnectionPoint* point = nullptr;
    IEnumConnections* connections = nullptr;
    IDispatch* sink = nullptr;
    if (browser != nullptr &&
        SUCCEEDED(browser->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(&points))) &&
        SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) &&
        SUCCEEDED(point->EnumConnections(&connections))) {
      CONNECTDATA data{};
      ULONG got = 0;
      if (connections->Next(1, &data, &got) == S_OK && got == 1) {
        // Not released after: Wine's enumerator hands it out without a
        // reference of its own (Windows' adds one, left to the test's end).
        data.pUnk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink));
      }
    }
    if (connections != nullptr) connections->Release();
    if (point != nullptr) point->Release();
    if (points != nullptr) points->Release();
    return sink;
  }

  // Fires `id` with `arguments` (last first, as the control passes them) and
  // expects every one of them back as it went in.
  void Fire(DISPID id, std::vector<VARIANTARG>& arguments) {
    const std::vector<VARIANTARG> before = arguments;
    Invoke(id, arguments);
    for (size_t i = 0; i < arguments.size(); ++i) {
      EXPECT_EQ(std::memcmp(&arguments[i], &before[i], sizeof(VARIANTARG)), 0)
          << "argument " << i << " of event " << id << " was replaced (vt " << before[i].vt
          << " -> " << arguments[i].vt << ")";
    }
  }

  void Invoke(DISPID id, std::vector<VARIANTARG>& arguments) {
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                  nullptr);
  }

  // The control's client site: the program's, in front of wx's.
  IOleInPlaceSite* InPlaceSite() {
    auto* browser = static_cast<IWebBrowser2*>(view_->GetNativeBackend());
    IOleObject* object = nullptr;
    IOleClientSite* site = nullptr;
    IOleInPlaceSite* in_place = nullptr;
    if (browser != nullptr &&
        SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) &&
        SUCCEEDED(object->GetClientSite(&site)) && site != nullptr) {
      site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place));
    }
    if (site != nullptr) site->Release();
    if (object != nullptr) object->Release();
    return in_place;
  }

  static VARIANTARG Of(VARTYPE type) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = type;
    return v;
  }

  wxFrame* frame_ = nullptr;
  wxWebView* view_ = nullptr;
  std::unique_ptr<GuardedView> guard_;
  IDispatch* sink_ = nullptr;
  std::vector<wxString> titles_;
  int answered_ = 0;
};

TEST_F(WebEngineEvents, TitleIsPassedOnAndItsArgumentLeftAsItWas) {
  BSTR title = SysAllocString(L"仪表盘 · 第 3 页");
  std::vector<VARIANTARG> arguments{Of(VT_BSTR)};
  arguments[0].bstrVal = title;
  Fire(DISPID_TITLECHANGE, arguments);
  EXPECT_EQ(titles_, std::vector<wxString>{L"仪表盘 · 第 3 页"});
  SysFreeString(title);
}

TEST_F(WebEngineEvents, NavigationEventsLeaveTheirArgumentsAsTheyWere) {
  BSTR address = SysAllocString(L"http://127.0.0.1:8080/page?x=1");
  BSTR frame = SysAllocString(L"");
  VARIANT url = Of(VT_BSTR), target = Of(VT_BSTR), flags = Of(VT_I4), empty = Of(VT_EMPTY),
          status = Of(VT_I4);
  url.bstrVal = address;
  target.bstrVal = frame;
  status.lVal = 404;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  auto by_reference = [](VARIANT* to) {
    VARIANTARG v = Of(VT_BYREF | VT_VARIANT);
    v.pvarVal = to;
    return v;
  };
  VARIANTARG cancel_argument = Of(VT_BYREF | VT_BOOL);
  cancel_argument.pboolVal = &cancel;
  VARIANTARG browser = Of(VT_DISPATCH);
  browser.pdispVal = nullptr;

  const struct {
    DISPID id;
    std::vector<VARIANTARG> arguments;  // last first
  } events[] = {
      // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
      {DISPID_BEFORENAVIGATE2,
       {cancel_argument, by_reference(&empty), by_reference(&empty), by_reference(&target),
        by_reference(&flags), by_reference(&url), browser}},
      // (pDisp, URL)
      {DISPID_NAVIGATECOMPLETE2, {by_reference(&url), browser}},
      {DISPID_DOCUMENTCOMPLETE, {by_reference(&url), browser}},
      // (pDisp, URL, Frame, StatusCode, Cancel)
      {DISPID_NAVIGATEERROR,
       {cancel_argument, by_reference(&status), by_reference(&target), by_reference(&url),
        browser}},
  };
  for (auto e : events) Fire(e.id, e.arguments);
  EXPECT_EQ(answered_, 1);  // the page began to arrive once: NavigateComplete2
  EXPECT_EQ(url.bstrVal, address);
  EXPECT_EQ(target.bstrVal, frame);
  SysFreeString(address);
  SysFreeString(frame);
}

TEST_F(WebEngineEvents, EveryNewWindowIsCancelled) {
  BSTR address = SysAllocString(L"http://127.0.0.1:8080/popup");
  BSTR context = SysAllocString(L"http://127.0.0.1:8080/page");
  IDispatch* opened = nullptr;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl), last first
  std::vector<VARIANTARG> arguments{Of(VT_BSTR), Of(VT_BSTR), Of(VT_I4), Of(VT_BYREF | VT_BOOL),
                                    Of(VT_BYREF | VT_DISPATCH)};
  arguments[0].bstrVal = address;
  arguments[1].bstrVal = context;
  arguments[2].lVal = 0x6;  // NWMF_USERINITED | NWMF_FIRST
  arguments[3].pboolVal = &cancel;
  arguments[4].ppdispVal = &opened;
  Fire(DISPID_NEWWINDOW3, arguments);
  EXPECT_EQ(cancel, VARIANT_TRUE);
  EXPECT_EQ(opened, nullptr);
  SysFreeString(address);
  SysFreeString(context);
}

// The control may fire events while it closes, after the pane has gone:
// nothing of the pane's is reached then, nor wx's site, which wx deletes
// with the view whatever its count.
TEST_F(WebEngineEvents, NothingOfThePaneOrOfWxsSiteIsReachedOnceThePaneHasGone) {
  IOleInPlaceSite* site = InPlaceSite();
  ASSERT_NE(site, nullptr);
  HWND window = nullptr;
  EXPECT_EQ(site->GetWindow(&window), S_OK);
  guard_.reset();
  BSTR title = SysAllocString(L"closing");
  VARIANT url = Of(VT_BSTR);
  url.bstrVal = title;
  VARIANTARG by_reference = Of(VT_BYREF | VT_VARIANT);
  by_reference.pvarVal = &url;
  std::vector<VARIANTARG> navigated{by_reference, Of(VT_DISPATCH)}, titled{Of(VT_BSTR)};
  titled[0].bstrVal = title;
  Invoke(DISPID_NAVIGATECOMPLETE2, navigated);
  Invoke(DISPID_TITLECHANGE, titled);
  EXPECT_EQ(answered_, 0);
  EXPECT_TRUE(titles_.empty());
  EXPECT_EQ(site->GetWindow(&window), E_UNEXPECTED);
  site->Release();
}

// A router's http://admin:password@router/ loads with its user and password:
// the control's refusal of such addresses is off for this process.
TEST(WebEngineSettings, AddressesWithAUserAndPasswordAreLoaded) {
  // Refused, as Windows has it by default (Wine lets them through).
  ASSERT_EQ(CoInternetSetFeatureEnabled(FEATURE_HTTP_USERNAME_PASSWORD_DISABLE,
                                        SET_FEATURE_ON_PROCESS, TRUE),
            S_OK);
  ASSERT_EQ(
      CoInternetIsFeatureEnabled(FEATURE_HTTP_USERNAME_PASSWORD_DISABLE, GET_FEATURE_FROM_PROCESS),
      S_OK);
  ConfigureWebEngine();  // the program's first; no other test here makes a pane
  EXPECT_EQ(
      CoInternetIsFeatureEnabled(FEATURE_HTTP_USERNAME_PASSWORD_DISABLE, GET_FEATURE_FROM_PROCESS),
      S_FALSE);
}

}  // namespace
}  // namespace quill
