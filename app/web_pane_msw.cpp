// WebBrowser1 on Windows: wx's view of the system's browser control, the
// control the program was designed around, guarded in web_engine_msw.cpp.
#include <memory>
#include <utility>

#include <wx/webview.h>

#include "app/web_engine.h"
#include "app/web_view_msw.h"
#include "history/error.h"

namespace quill {

struct WebPane::Impl {
  wxWebView* view = nullptr;  // owned by its parent window, which outlives the pane
  std::unique_ptr<GuardedView> guard;
};

WebPane::WebPane(wxWindow* parent, const wxPoint& pos, const wxSize& size, Events events)
    : impl_(std::make_unique<Impl>()) {
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
    throw Error(L"网页浏览控件不可用（wxWebView 没有可用的后端）。");
  }
  ConfigureWebEngine();
  impl_->view = wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, pos, size);
  if (impl_->view == nullptr) throw Error(L"无法创建网页浏览控件。");
  impl_->guard = std::make_unique<GuardedView>(impl_->view, std::move(events));
}

WebPane::~WebPane() = default;

wxWindow* WebPane::Window() const { return impl_->view; }

void WebPane::Load(const std::wstring& address) { LoadAddress(impl_->view, address); }

wxString WebPane::Title() const { return impl_->view->GetCurrentTitle(); }

wxString WebPane::Address() const { return impl_->view->GetCurrentURL(); }

bool WebPane::Busy() const { return impl_->view->IsBusy(); }

}  // namespace quill
