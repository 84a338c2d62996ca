// WebBrowser1 on Linux: a WebKitWebView that the program makes on its own
// bounded context (web_context_webkit.cpp), hosted in the window. Only the
// handlers below answer the view: no toolkit's handler comes with it.
#include <memory>
#include <utility>

#include <webkit2/webkit2.h>
#include <wx/nativewin.h>

#include "app/failure.h"
#include "app/web_engine.h"
#include "app/web_engine_webkit.h"
#include "history/error.h"

namespace quill {

struct WebPane::Impl {
  Events events;
  WebKitWebView* view = nullptr;  // weak: its window owns it, and clears this when it goes
  wxNativeWindow* window = nullptr;
  std::unique_ptr<MemoryWatch> memory;

  ~Impl() {
    if (view == nullptr) return;
    // The window may outlive the pane for a moment: nothing reaches the pane then.
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }

  static GtkWidget* OpenNoWindow(WebKitWebView*, WebKitNavigationAction*, Impl*) {
    return nullptr;  // no view for it: the page's request opens nothing and loads nothing
  }

  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, Impl*) {
    // A link with a target of its own (target="_blank") asks for a new window.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean AnswerScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, Impl*) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        // The page is left: the next load must go ahead.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
      case WEBKIT_SCRIPT_DIALOG_ALERT:
      case WEBKIT_SCRIPT_DIALOG_PROMPT:  // unanswered, prompt() gives null
      default:
        break;
    }
    return TRUE;  // handled: the engine draws no dialog
  }

  static gboolean RefusePrint(WebKitWebView*, WebKitPrintOperation*, Impl*) {
    return TRUE;  // handled: no print dialog, nothing printed
  }

  static void EndHungPage(WebKitWebView* view, GParamSpec*, Impl*) {
    if (webkit_web_view_get_is_web_process_responsive(view)) return;
    // A script that never returns holds the page's process, and every load
    // asked of it waits behind that script for good.
    webkit_web_view_terminate_web_process(view);  // PageProcessEnded takes it from there
  }

  void EndPageOverLimit() {
    if (view != nullptr) webkit_web_view_terminate_web_process(view);
  }

  static void PageProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               Impl* self) {
    // Ended by EndHungPage, or for passing its memory limit. A
    // crash waits for the next tick, so a page that crashes its process at
    // once can't start a loop.
    if (reason == WEBKIT_WEB_PROCESS_CRASHED || !self->events.page_ended) return;
    RunFromC([self] { self->events.page_ended(); });
  }

  static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, Impl* self) {
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
      self->memory->LookForProcesses();
    }
    // Committed: the first of the page's reply has arrived, so the request is
    // past the server; nothing done now can hold it up.
    if (event != WEBKIT_LOAD_COMMITTED || !self->events.load_answered) return;
    RunFromC([self] { self->events.load_answered(); });
  }

  static void TitleChanged(WebKitWebView*, GParamSpec*, Impl* self) {
    if (!self->events.title_changed) return;
    RunFromC([self] { self->events.title_changed(self->TitleNow()); });
  }

  wxString TitleNow() const {
    const gchar* title = view != nullptr ? webkit_web_view_get_title(view) : nullptr;
    return title != nullptr ? wxString::FromUTF8(title) : wxString();
  }

  template <typename Handler>
  void Connect(const char* signal, Handler handler) {
    g_signal_connect(view, signal, G_CALLBACK(handler), this);
  }
};

WebPane::WebPane(wxWindow* parent, const wxPoint& pos, const wxSize& size, Events events)
    : impl_(std::make_unique<Impl>()) {
  ConfigureWebEngine();
  impl_->events = std::move(events);
  WebKitWebContext* context = BoundedWebContext();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  if (view == nullptr) throw Error(L"无法创建网页浏览控件。");
  if (webkit_web_view_get_context(view) != context) {
    // The page would run without the limits: better said than run.
    gtk_widget_destroy(GTK_WIDGET(g_object_ref_sink(view)));
    g_object_unref(view);
    throw Error(L"网页浏览控件未能使用程序为网页设定的内存上限。");
  }
  impl_->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&impl_->view));
  impl_->memory = std::make_unique<MemoryWatch>([impl = impl_.get()] { impl->EndPageOverLimit(); });

  // The pane shows only what the program loads: a link or file dropped on it
  // would load there unasked.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  impl_->Connect("create", &Impl::OpenNoWindow);
  impl_->Connect("decide-policy", &Impl::DecidePolicy);
  impl_->Connect("script-dialog", &Impl::AnswerScriptDialog);
  impl_->Connect("print", &Impl::RefusePrint);
  // The engine tells by itself, a few seconds after a message to the page's
  // process goes unanswered: nothing here polls.
  impl_->Connect("notify::is-web-process-responsive", &Impl::EndHungPage);
  impl_->Connect("web-process-terminated", &Impl::PageProcessEnded);
  impl_->Connect("load-changed", &Impl::LoadChanged);
  impl_->Connect("notify::title", &Impl::TitleChanged);

  // In a scroll pane of the toolkit's own, as the toolkit's views are: the
  // engine's own accessible object gives assistive technology its page's
  // place, not the pane's, and the scroll pane's says where the pane is.
  GtkWidget* pane = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(pane), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  impl_->window = new wxNativeWindow(parent, wxID_ANY, pane);
  impl_->window->SetSize(wxRect(pos, size));
}

WebPane::~WebPane() = default;

wxWindow* WebPane::Window() const { return impl_->window; }

void WebPane::Load(const std::wstring& address) {
  if (impl_->view == nullptr) return;
  // The context keeps no cache, so every load is fresh.
  webkit_web_view_load_uri(impl_->view, LoadableAddress(address).utf8_str());
}

wxString WebPane::Title() const { return impl_->TitleNow(); }

wxString WebPane::Address() const {
  const gchar* uri = impl_->view != nullptr ? webkit_web_view_get_uri(impl_->view) : nullptr;
  return uri != nullptr ? wxString::FromUTF8(uri) : wxString();
}

bool WebPane::Busy() const {
  return impl_->view != nullptr && webkit_web_view_is_loading(impl_->view);
}

}  // namespace quill
