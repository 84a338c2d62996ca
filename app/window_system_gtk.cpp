// The window system under GTK (X11 or Wayland).
#include <algorithm>
#include <csignal>
#include <cstring>

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wayland-client.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/combo.h>
#include <wx/event.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "app/failure.h"
#include "app/window_system.h"

// The status line's notice: an accessible object of its own, a notification
// that shows each time a message is to be said. The status line holds it; its
// way up to the line is weak (atk_object_set_parent would hold the line, and
// neither would ever be freed).
#define QUILL_TYPE_STATUS_NOTICE (quill_status_notice_get_type())
G_DECLARE_FINAL_TYPE(QuillStatusNotice, quill_status_notice, QUILL, STATUS_NOTICE, AtkObject)

struct _QuillStatusNotice {
  AtkObject parent_instance;
  gboolean showing;
  AtkObject* status;  // weak
};

G_DEFINE_TYPE(QuillStatusNotice, quill_status_notice, ATK_TYPE_OBJECT)

static AtkStateSet* quill_status_notice_ref_state_set(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(quill_status_notice_parent_class)->ref_state_set(object);
  atk_state_set_add_state(states, ATK_STATE_ENABLED);
  if (QUILL_STATUS_NOTICE(object)->showing) {
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  }
  return states;
}

static AtkObject* quill_status_notice_get_parent(AtkObject* object) {
  return QUILL_STATUS_NOTICE(object)->status;
}

static void quill_status_notice_dispose(GObject* object) {
  QuillStatusNotice* self = QUILL_STATUS_NOTICE(object);
  if (self->status != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(self->status),
                                 reinterpret_cast<gpointer*>(&self->status));
    self->status = nullptr;
  }
  G_OBJECT_CLASS(quill_status_notice_parent_class)->dispose(object);
}

static void quill_status_notice_class_init(QuillStatusNoticeClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = quill_status_notice_dispose;
  ATK_OBJECT_CLASS(klass)->ref_state_set = quill_status_notice_ref_state_set;
  ATK_OBJECT_CLASS(klass)->get_parent = quill_status_notice_get_parent;
}

static void quill_status_notice_init(QuillStatusNotice*) {}

static AtkObject* quill_status_notice_new(AtkObject* status) {
  auto* self = QUILL_STATUS_NOTICE(g_object_new(QUILL_TYPE_STATUS_NOTICE, nullptr));
  self->status = status;
  g_object_add_weak_pointer(G_OBJECT(status), reinterpret_cast<gpointer*>(&self->status));
  atk_object_set_role(ATK_OBJECT(self), ATK_ROLE_NOTIFICATION);
  return ATK_OBJECT(self);
}

namespace quill {

namespace {

// Where a control takes the keyboard and the text: a combo box drawn by wx
// gives both to a text field of its own.
wxWindow* TextFieldOf(wxWindow* control) {
  auto* combo = dynamic_cast<wxComboCtrl*>(control);
  return combo != nullptr && combo->GetTextCtrl() != nullptr ? combo->GetTextCtrl() : control;
}

void (*session_last_words)() = nullptr;

// Ends the program at once, cleaning up first: nothing can be drawn any more,
// or nobody is left to read a report being shown. The status is the report's
// if there was one.
[[noreturn]] void EndNow() {
  if (session_last_words != nullptr) session_last_words();
  ::_exit(FailureReported() ? 1 : 0);
}

gboolean CloseOnRequestToEnd(gpointer) {
  // The program was ending with the report's status when the session's end
  // came. The report's nested loop must not go on to run a window closed
  // under it.
  if (ReportShowing()) EndNow();
  RunFromC([] {
    if (wxTheApp == nullptr) return;
    if (wxWindow* top = wxTheApp->GetTopWindow()) {
      top->Close(true);
    } else {
      wxTheApp->ExitMainLoop();
    }
    // The window goes at the toolkit's next idle time, which nothing else
    // would bring about from here.
    wxTheApp->WakeUpIdle();
  });
  return G_SOURCE_CONTINUE;  // a second request finds the window going
}

int EndOnLostDisplay(Display*) {
  EndNow();  // Xlib ends the process if this returns
}

gboolean EndOnLostCompositor(gint, GIOCondition, gpointer) {
  // Ahead of GTK, which ends the process with status 1 as it reads the
  // closed connection; this source's higher priority keeps GTK's from being
  // looked at in the same turn.
  EndNow();
}

}  // namespace

double LogicalDotsPerInch(wxWindow*) {
  // GTK lays out in logical pixels and multiplies them by the window system's
  // scale factor (GDK_SCALE) itself; the screen's resolution already carries
  // the user's text scaling (Xft.dpi, GDK_DPI_SCALE). wxGetDisplayPPI counts
  // the scale factor in as well, which would apply it twice.
  const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  return resolution >= 48 && resolution <= 960 ? resolution : 96.0;
}

namespace {

// The desktop entry's file name, less ".desktop"
// (resources/org.quillmere.Quillmere.desktop.in).
constexpr char kDesktopEntryName[] = "org.quillmere.Quillmere";

// Where GTK draws the frame itself (client-side decorations: Wayland desktops,
// or GTK_CSD=1), its title bar and the invisible shadow around the window
// are in the toolkit's window, and wx counts both in the window's size.
// What the user sees, and a frame drawn by a window manager would be, is the
// client area with the title bar above it. Gives the title bar's height, or
// -1 where the window manager draws the frame.
int DrawnTitleBarHeight(const wxTopLevelWindow* window) {
  GtkWidget* top = window->GetHandle();
  if (top == nullptr || !gtk_style_context_has_class(gtk_widget_get_style_context(top), "csd")) {
    return -1;
  }
  // GTK's own title bar is the window's child beside wx's.
  struct Search {
    GtkWidget* client;
    GtkWidget* title_bar;
  } search{gtk_bin_get_child(GTK_BIN(top)), nullptr};
  gtk_container_forall(
      GTK_CONTAINER(top),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (child != s->client && gtk_widget_get_visible(child)) s->title_bar = child;
      },
      &search);
  if (search.title_bar == nullptr) return 0;
  int least = 0, natural = 0;
  gtk_widget_get_preferred_height(search.title_bar, &least, &natural);
  return natural;
}

}  // namespace

void MakeNativeWindow(wxTopLevelWindow* window) {
  // GTK decides at realization whether it draws the frame, and wx learns its
  // size then.
  gtk_widget_realize(window->GetHandle());
  // A Wayland desktop finds the menu entry (its name and icon) by the app
  // id, which is the program's name otherwise. On X11 the window class,
  // "Quillmere", matches the entry's StartupWMClass.
  // GTK names it as it maps the window, so it is named again from there.
  if (GDK_IS_WAYLAND_WINDOW(gtk_widget_get_window(window->GetHandle()))) {
    g_signal_connect(window->GetHandle(), "map", G_CALLBACK(+[](GtkWidget* top, gpointer) {
                       gdk_wayland_window_set_application_id(gtk_widget_get_window(top),
                                                             kDesktopEntryName);
                     }),
                     nullptr);
  }
}

wxSize OuterSize(const wxTopLevelWindow* window) {
  const int title_bar = DrawnTitleBarHeight(window);
  if (title_bar < 0) return window->GetSize();
  return window->GetClientSize() + wxSize(0, title_bar);
}

void SetOuterSize(wxTopLevelWindow* window, const wxSize& outer) {
  // In wx's terms, which count in the shadow of a frame GTK draws.
  const wxSize size = outer + window->GetSize() - OuterSize(window);
  if (size != window->GetSize()) window->SetSize(size);
  // GTK asks the window system for a size only when its own request changes.
  // After a resize from outside, its request is still the old one, so asking
  // again would do nothing: resize the window itself. Its native window is
  // the client area, or, where GTK draws the frame, all that wx counts.
  GdkWindow* native = gtk_widget_get_window(window->GetHandle());
  if (native == nullptr || !gtk_widget_get_realized(window->GetHandle())) return;
  const wxSize want = DrawnTitleBarHeight(window) < 0 ? window->GetClientSize() : window->GetSize();
  if (gdk_window_get_width(native) != want.x || gdk_window_get_height(native) != want.y) {
    gdk_window_resize(native, want.x, want.y);
  }
}

namespace {

struct FocusOrder {
  GtkWindow* window;
  std::vector<wxWindow*> controls;
  // When the web view last moved the focus on by itself (monotonic, µs).
  gint64 page_moved_at = 0;
  // That move, made when the web view hands the Tab back to the window.
  guint deferred_move = 0;
  bool deferred_forward = true;

  ~FocusOrder() { CancelDeferred(); }

  void CancelDeferred() {
    if (deferred_move != 0) g_source_remove(deferred_move);
    deferred_move = 0;
  }

  static gboolean MoveDeferred(gpointer data) {
    auto* self = static_cast<FocusOrder*>(data);
    self->deferred_move = 0;
    RunFromC([self] { self->MoveOn(self->deferred_forward); });
    return G_SOURCE_REMOVE;
  }

  // Whether the focus is in a form the web engine draws over its page in
  // GTK widgets of its own (a login prompt): Tab moves through that form as
  // GTK moves it, not on to the window's next control.
  GtkWidget* EnginesOwnForm() const {
    GtkWidget* focus = gtk_window_get_focus(window);
    GtkWidget* below = focus;
    for (GtkWidget* up = focus != nullptr ? gtk_widget_get_parent(focus) : nullptr; up != nullptr;
         below = up, up = gtk_widget_get_parent(up)) {
      if (WEBKIT_IS_WEB_VIEW(up)) return below;
    }
    return nullptr;
  }
  bool InEnginesOwnForm() const { return EnginesOwnForm() != nullptr; }

  // To the form's next (or previous) field or button, as GTK moves through
  // it, round from its last to its first: the form stays where it is until
  // it is answered.
  void MoveInEnginesOwnForm(bool forward) const {
    GtkWidget* form = EnginesOwnForm();
    if (form == nullptr) return;
    const GtkDirectionType direction = forward ? GTK_DIR_TAB_FORWARD : GTK_DIR_TAB_BACKWARD;
    if (gtk_widget_child_focus(form, direction)) return;
    if (GTK_IS_CONTAINER(form)) gtk_container_set_focus_child(GTK_CONTAINER(form), nullptr);
    gtk_widget_child_focus(form, direction);
  }

  // Which control holds the keyboard focus, as GTK has it: wx doesn't hear
  // of a click that puts the focus into the web view. -1 for none of them.
  int Focused() const {
    GtkWidget* focus = gtk_window_get_focus(window);
    if (focus == nullptr) return -1;
    for (size_t i = 0; i < controls.size(); ++i) {
      GtkWidget* control = controls[i]->GetHandle();
      if (focus == control || gtk_widget_is_ancestor(focus, control)) return static_cast<int>(i);
    }
    return -1;
  }

  // To the next (or previous) enabled control; false when there is none.
  bool MoveOn(bool forward) const {
    const int from = Focused();
    if (from < 0) return false;
    const int n = static_cast<int>(controls.size());
    const int step = forward ? 1 : n - 1;
    for (int i = (from + step) % n; i != from; i = (i + step) % n) {
      if (controls[i]->IsEnabled() && controls[i]->IsShown()) {
        controls[i]->SetFocus();
        return true;
      }
    }
    return false;
  }
};

// GTK tells assistive technology of a focus change twice: at once, as the
// control's focused state, and again from an idle callback, to the focus
// trackers. A text box selects its text in between, and a reader that drops
// the first of two like events as a duplicate then hears the selection
// first and the control's name never (Orca: "10 selected"). Told at once,
// the trackers ignore GTK's later call for the same control.
gboolean TellFocusTrackers(GtkWidget* widget, GdkEvent*, gpointer) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
    atk_focus_tracker_notify(accessible);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return FALSE;  // the control handles its focus as ever
}

// How long the focus waits, after the page gives it away, for the web view to
// hand the same Tab on to the window: it comes within a few milliseconds, and
// a move still pending after this long is made without it.
constexpr guint kHandedOnTabWaitMs = 150;
// How soon after the page gave the focus away a Tab counts as that same Tab,
// handed on, rather than the user's next one: the engine hands it on within
// milliseconds, and a person's next Tab comes later than this.
constexpr gint64 kSameTabWithinUs = 500000;

gboolean MoveFocus(GtkDirectionType direction, gpointer data) {
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
  auto* order = static_cast<FocusOrder*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool forward = direction == GTK_DIR_TAB_FORWARD;
  GdkEvent* key = gtk_get_current_event();
  if (key == nullptr) {
    if (order->Focused() < 0) return FALSE;  // not from the page: GTK's own way
    // The page gave the focus away after its last link, outside any event.
    // The web view then hands that Tab back to the window, and readers hear
    // the key a second time: one that sees the focus already moved when it
    // hears it takes the move as old news and names nothing. So the move is
    // made when that Tab arrives, or a moment later if it doesn't.
    order->page_moved_at = now;
    order->deferred_forward = forward;
    order->CancelDeferred();
    order->deferred_move = g_timeout_add(kHandedOnTabWaitMs, &FocusOrder::MoveDeferred, order);
    return TRUE;
  }
  gdk_event_free(key);
  if (order->InEnginesOwnForm()) {
    order->MoveInEnginesOwnForm(forward);
    return TRUE;
  }
  // The same Tab, which the web view hands on to the window once its page is
  // done with it.
  const bool same_tab = order->page_moved_at != 0 && now - order->page_moved_at < kSameTabWithinUs;
  order->page_moved_at = 0;
  if (same_tab) {
    if (order->deferred_move != 0) {
      order->CancelDeferred();
      order->MoveOn(order->deferred_forward);
    }
    return TRUE;
  }
  order->CancelDeferred();
  return order->MoveOn(forward);
}

gboolean OnGtkMoveFocus(GtkWidget*, GtkDirectionType direction, gpointer data) {
  return RunFromC<gboolean>(FALSE, [&] { return MoveFocus(direction, data); });
}

}  // namespace

void SetFocusOrder(wxTopLevelWindow* window, const std::vector<wxWindow*>& order) {
  auto* focus_order = new FocusOrder{GTK_WINDOW(window->GetHandle()), order};
  // Two ways Tab moves the focus, both in this order from where the focus
  // really is. wx does it for its own controls, from where it last saw the
  // focus, which is stale after a click into the web view: once for each
  // window that holds some of them.
  std::vector<wxWindow*> parents;
  for (wxWindow* control : order) {
    wxWindow* parent = control->GetParent();
    if (parent == nullptr || std::find(parents.begin(), parents.end(), parent) != parents.end()) {
      continue;
    }
    parents.push_back(parent);
    parent->Bind(wxEVT_NAVIGATION_KEY, [focus_order](wxNavigationKeyEvent& event) {
      // GTK moves the focus through a form the engine draws (see MoveFocus).
      if (event.IsFromTab() && focus_order->InEnginesOwnForm()) return;
      if (!event.IsFromTab() || !focus_order->MoveOn(event.GetDirection())) event.Skip();
    });
  }
  for (wxWindow* control : order) {
    g_signal_connect(TextFieldOf(control)->GetHandle(), "focus-in-event",
                     G_CALLBACK(TellFocusTrackers), nullptr);
  }
  // And the web view handles Tab inside its page; past the last link it asks
  // GTK to move the focus on from the top-level window.
  g_signal_connect_data(
      window->GetHandle(), "focus", G_CALLBACK(OnGtkMoveFocus), focus_order,
      [](gpointer data, GClosure*) { delete static_cast<FocusOrder*>(data); },
      static_cast<GConnectFlags>(0));
}

void NameAfterCaption(wxWindow* control, wxStaticText* caption) {
  AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle());
  AtkObject* label = gtk_widget_get_accessible(caption->GetHandle());
  if (accessible == nullptr || label == nullptr) return;
  atk_object_set_name(accessible, caption->GetLabel().utf8_str());
  atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY, label);
  atk_object_add_relationship(label, ATK_RELATION_LABEL_FOR, accessible);
  // A combo box drawn by wx has the focus in a text field of its own, which
  // a reader names when asked where the focus is: named after the caption
  // too, as GTK's own combo boxes name their entries.
  if (wxWindow* field = TextFieldOf(control); field != control) {
    if (AtkObject* text = gtk_widget_get_accessible(field->GetHandle())) {
      atk_object_set_name(text, caption->GetLabel().utf8_str());
      atk_object_add_relationship(text, ATK_RELATION_LABELLED_BY, label);
    }
  }
}

void NameForAssistiveTechnology(wxWindow* control, const wxString& name) {
  AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle());
  if (accessible == nullptr) return;
  const wxScopedCharBuffer utf8 = name.utf8_str();
  // Unchanged, as on every reload of the same page: no event for readers.
  const char* now = atk_object_get_name(accessible);
  if (now == nullptr || std::strcmp(now, utf8.data()) != 0) atk_object_set_name(accessible, utf8);
}

wxColour PanelBackground(wxWindow* panel) {
  // GTK paints the panel with the theme's window colour, which the frame
  // reports; the panel's own colour is wx's button face, a shade darker.
  return wxGetTopLevelParent(panel)->GetBackgroundColour();
}

void MakeStatusLine(wxStaticText* label) {
  if (AtkObject* accessible = gtk_widget_get_accessible(label->GetHandle())) {
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
  }
}

void AnnounceStatusLine(wxStaticText* label) {
  AtkObject* status = gtk_widget_get_accessible(label->GetHandle());
  if (status == nullptr) return;
  // Readers speak a notification as it shows, and one inside a status bar
  // is the status bar's: the status line's notice shows its text anew.
  auto* notice =
      static_cast<QuillStatusNotice*>(g_object_get_data(G_OBJECT(status), "quill-notice"));
  if (notice == nullptr) {
    notice = QUILL_STATUS_NOTICE(quill_status_notice_new(status));
    g_object_set_data_full(G_OBJECT(status), "quill-notice", notice, g_object_unref);
  }
  if (notice->showing) {
    notice->showing = FALSE;
    atk_object_notify_state_change(ATK_OBJECT(notice), ATK_STATE_SHOWING, FALSE);
  }
  atk_object_set_name(ATK_OBJECT(notice), label->GetLabel().utf8_str());
  notice->showing = TRUE;
  atk_object_notify_state_change(ATK_OBJECT(notice), ATK_STATE_SHOWING, TRUE);
}

void TakeFirstLineOfPastes(wxWindow* box) {
  GtkWidget* widget = TextFieldOf(box)->GetHandle();
  if (widget != nullptr && GTK_IS_ENTRY(widget)) {
    g_object_set(widget, "truncate-multiline", TRUE, nullptr);
  }
}

void RefuseFullScreen(wxTopLevelWindow* window) {
  g_signal_connect(window->GetHandle(), "window-state-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventWindowState* event, gpointer) {
                     if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0 &&
                         (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
                       gtk_window_unfullscreen(GTK_WINDOW(widget));
                     }
                     return FALSE;
                   }),
                   nullptr);
}

void EndWithTheSession(void (*last_words)()) {
  session_last_words = last_words;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(signal, CloseOnRequestToEnd, nullptr);
  }
  // Set after the toolkit opened the display, in place of its own handler,
  // which ends the process at once.
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(EndOnLostDisplay);
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    const int connection = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    g_unix_fd_add_full(G_PRIORITY_HIGH, connection, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
                       EndOnLostCompositor, nullptr, nullptr);
  }
}

}  // namespace quill
