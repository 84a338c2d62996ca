// WebBrowser1 on Linux: a WebKitWebView that the program makes on its own
// bounded context (web_context_webkit.cpp), hosted in the window. Only the
// handlers below answer the view: no toolkit's handler comes with it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
  guint wire_prompt = 0;  // the idle call that wires the login prompt's Return
  // The certificate the pane last refused, its host, and the address that
  // led there: what its page's link to go on accepts and loads again.
  GTlsCertificate* refused_certificate = nullptr;
  std::string refused_host;
  std::string refused_uri;

  ~Impl() {
    if (wire_prompt != 0) g_source_remove(wire_prompt);
    if (refused_certificate != nullptr) g_object_unref(refused_certificate);
    if (view == nullptr) return;
    // The window may outlive the pane for a moment: nothing reaches the pane then.
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }

  static GtkWidget* OpenNoWindow(WebKitWebView*, WebKitNavigationAction*, Impl*) {
    return nullptr;  // no view for it: the page's request opens nothing and loads nothing
  }

  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, Impl* self) {
    // A link with a target of its own (target="_blank") asks for a new window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || g_strcmp0(g_uri_peek_scheme(uri), kGoOnScheme) != 0) return FALSE;
    webkit_policy_decision_ignore(decision);
    // Only the user's own click on the link: a page's script can't take it.
    if (webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action)) {
      RunFromC([self] { self->GoOnPastTheCertificate(); });
    }
    return TRUE;
  }

  // The user took the way on that the certificate's page offered: the host's
  // certificate is accepted for the rest of the run, and the page loaded.
  void GoOnPastTheCertificate() {
    if (refused_certificate == nullptr || view == nullptr) return;
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                      refused_certificate, refused_host.c_str());
    webkit_web_view_load_uri(view, refused_uri.c_str());
  }

  static gboolean OfferToGoOn(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags errors, Impl* self) {
    return RunFromC<gboolean>(FALSE, [&]() -> gboolean {
      std::string host = HostOf(failing_uri);
      if (host.empty()) return FALSE;  // the engine's own page
      self->refused_host = std::move(host);
      if (self->refused_certificate != nullptr) g_object_unref(self->refused_certificate);
      self->refused_certificate = G_TLS_CERTIFICATE(g_object_ref(certificate));
      self->refused_uri = failing_uri;
      const std::string page = UntrustedCertificatePage(self->refused_host.c_str(), errors);
      webkit_web_view_load_alternate_html(view, page.c_str(), failing_uri, nullptr);
      return TRUE;
    });
  }

  static gboolean ShowLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri,
                                 GError* error, Impl*) {
    // A load stopped for the next one, or by the pane itself: nothing to say.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
        error->domain == WEBKIT_DOWNLOAD_ERROR) {
      return FALSE;
    }
    return RunFromC<gboolean>(FALSE, [&]() -> gboolean {
      const std::string page = LoadFailedPage(failing_uri, error);
      webkit_web_view_load_alternate_html(view, page.c_str(), failing_uri, nullptr);
      return TRUE;
    });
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

  static gboolean TrimContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, Impl*) {
    // What opens a window or writes a file does nothing in the pane: not
    // offered, rather than offered in vain.
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr;) {
      GList* next = item->next;
      auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
      switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
          webkit_context_menu_remove(menu, entry);
          break;
        default:
          break;
      }
      item = next;
    }
    return FALSE;  // the engine shows what is left
  }

  // Ctrl with plus, minus or 0, and Ctrl with the wheel, zoom the page, as in
  // a browser: the window's size is fixed, so a page too small to read or
  // too large to see whole has no other way. The zoom is the view's, so it
  // holds across the reloads.
  static void Zoom(WebKitWebView* view, int steps) {
    constexpr double kStep = 1.1, kLeast = 0.3, kMost = 5.0;
    const double now = webkit_web_view_get_zoom_level(view);
    const double next = steps == 0 ? 1.0 : now * std::pow(kStep, steps);
    webkit_web_view_set_zoom_level(view, std::clamp(next, kLeast, kMost));
  }

  static gboolean ZoomKey(WebKitWebView* view, GdkEventKey* event, Impl*) {
    if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    switch (event->keyval) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add:
        Zoom(view, 1);
        return TRUE;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        Zoom(view, -1);
        return TRUE;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        Zoom(view, 0);
        return TRUE;
      default:
        return FALSE;
    }
  }

  static gboolean ZoomWheel(WebKitWebView* view, GdkEventScroll* event, Impl*) {
    if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    double dx = 0, dy = 0;
    if (event->direction == GDK_SCROLL_UP) {
      dy = -1;
    } else if (event->direction == GDK_SCROLL_DOWN) {
      dy = 1;
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
      gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
    }
    if (dy != 0) Zoom(view, dy < 0 ? 1 : -1);
    return TRUE;  // Ctrl+wheel zooms, never scrolls
  }

  // The engine's login prompt (HTTP authentication) is sent by Return from
  // its fields, as a browser's is: GTK would look for the window's default
  // button, which the prompt's can't be. The prompt is drawn after this
  // signal, so it is wired once the engine is done.
  static gboolean WirePromptSoon(WebKitWebView*, WebKitAuthenticationRequest*, Impl* self) {
    if (self->wire_prompt == 0) self->wire_prompt = g_idle_add(&Impl::WirePrompt, self);
    return FALSE;  // the engine's own prompt
  }

  // The login prompt's text fields and buttons, as the engine draws them in
  // the view; none while it shows no prompt.
  struct Prompt {
    std::vector<GtkWidget*> fields, buttons;
  };
  Prompt PromptNow() const {
    Prompt prompt;
    if (view == nullptr) return prompt;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
      if (GTK_IS_ENTRY(widget)) prompt.fields.push_back(widget);
      if (GTK_IS_BUTTON(widget)) prompt.buttons.push_back(widget);
      if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer walker) {
              (*static_cast<std::function<void(GtkWidget*)>*>(walker))(child);
            },
            &walk);
      }
    };
    walk(GTK_WIDGET(view));
    return prompt;
  }

  static gboolean WirePrompt(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->wire_prompt = 0;
    RunFromC([self] {
      const Prompt prompt = self->PromptNow();
      if (prompt.buttons.empty()) return;
      // Its sending button: the one that may be a default, else its last.
      GtkWidget* send = prompt.buttons.back();
      for (GtkWidget* button : prompt.buttons) {
        if (gtk_widget_get_can_default(button)) send = button;
      }
      for (GtkWidget* field : prompt.fields) {
        g_signal_connect_object(field, "activate", G_CALLBACK(+[](GtkEntry*, GtkWidget* button) {
                                  gtk_widget_activate(button);
                                }),
                                send, static_cast<GConnectFlags>(0));
      }
    });
    return G_SOURCE_REMOVE;
  }

  // Whether the user is filling the login prompt: typing in it, the window
  // active. A prompt nobody has typed into goes with the next load as ever,
  // so that a page that asks for a login can't hold the reloads by itself.
  bool PromptBeingFilled() const {
    GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    if (!GTK_IS_WINDOW(top) || !gtk_window_is_active(GTK_WINDOW(top))) return false;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    if (focus == nullptr || focus == GTK_WIDGET(view) ||
        !gtk_widget_is_ancestor(focus, GTK_WIDGET(view))) {
      return false;
    }
    for (GtkWidget* field : PromptNow().fields) {
      if (gtk_entry_get_text_length(GTK_ENTRY(field)) > 0) return true;
    }
    return false;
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
  // A page's sound plays as it loads, at every reload, as in the browser
  // control the program was designed around: a queue's or a monitor's alert
  // is what many of its pages are kept open for.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "website-policies", policies, nullptr));
  g_object_unref(policies);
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
  impl_->Connect("context-menu", &Impl::TrimContextMenu);
  impl_->Connect("authenticate", &Impl::WirePromptSoon);
  impl_->Connect("load-failed", &Impl::ShowLoadFailed);
  impl_->Connect("load-failed-with-tls-errors", &Impl::OfferToGoOn);
  impl_->Connect("key-press-event", &Impl::ZoomKey);
  impl_->Connect("scroll-event", &Impl::ZoomWheel);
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
  // The engine's login prompt (HTTP authentication) is drawn over the page
  // and goes with the next load: while the user is filling it, the load
  // waits for the prompt's answer.
  if (impl_->PromptBeingFilled()) return;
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
