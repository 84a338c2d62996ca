#include "app/address_box.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include "app/address_box_atk.h"
#include "app/failure.h"
#include "app/window_system.h"

namespace quill {

namespace {

// The drop-down list. Only choosing an entry puts it into the address text:
// closing the list with nothing highlighted, or clicking where there is no
// entry, leaves the text as it is. wx's own list would empty the text then,
// and would highlight the last entry picked even after a new address was typed.
class AddressList : public wxVListBoxComboPopup {
 public:
  bool Create(wxWindow* parent) override {
    if (!wxVListBoxComboPopup::Create(parent)) return false;
    Bind(wxEVT_LEFT_UP, &AddressList::OnClick, this);
    Bind(wxEVT_KEY_DOWN, &AddressList::OnKeyDown, this);
    // The highlight moves after these are handled.
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
      CallAfter(&AddressList::AnnounceHighlight);
      event.Skip();
    });
    return true;
  }

  // The entry highlighted in the open list, or -1.
  int Highlighted() const { return open_ ? wxVListBox::GetSelection() : wxNOT_FOUND; }
  // Whether the list is open, as readers are told: closed as soon as it goes.
  bool IsOpen() const { return open_; }

  // What the box takes into its text when the list closes: the entry being
  // chosen, or else the text as it is.
  wxString GetStringValue() const override {
    if (!choosing_) return m_combo->GetValue();
    choosing_ = false;
    return wxVListBoxComboPopup::GetStringValue();
  }

  // As wide as the box, as the system's combo boxes are. wx would first
  // measure the text of every entry to fit the widest: half a second for
  // 100,000 entries at each first opening.
  wxSize GetAdjustedSize(int min_width, int pref_height, int max_height) override {
    const int count = static_cast<int>(GetCount());
    int height = 50;  // an empty list, as wx shows it
    if (count > 0) {
      const int line = std::max(1, static_cast<int>(GetLineHeight(0)));
      height = std::min(pref_height > 0 ? pref_height : 250, max_height - 2);
      if (height >= static_cast<long long>(line) * count) {
        height = line * count;
      } else {
        height -= height % line;  // whole lines
      }
    }
    return wxSize(min_width, height + 2);  // and the border
  }

  void OnPopup() override {
    choosing_ = false;
    FollowText();
    open_ = true;
    // The list's window is named after the box, so a reader doesn't speak
    // it as a bare "window" as it opens.
    AtkObject* box = gtk_widget_get_accessible(m_combo->GetHandle());
    if (wxWindow* window = m_combo->GetPopupWindow(); window != nullptr && box != nullptr) {
      NameForAssistiveTechnology(window, wxString::FromUTF8(atk_object_get_name(box)));
      // Said to be a drop-down list (on X11, _NET_WM_WINDOW_TYPE_COMBO), so
      // that compositors and window managers treat it as one; on Wayland GTK
      // then makes it a popup of the window rather than a part of it.
      gtk_window_set_type_hint(GTK_WINDOW(window->GetHandle()), GDK_WINDOW_TYPE_HINT_COMBO);
      WatchList(window->GetHandle());
    }
    wxVListBoxComboPopup::OnPopup();  // highlights m_value
    AnnounceListShown(m_combo->GetHandle(), true);
    CallAfter(&AddressList::AnnounceHighlight);
  }

  void OnDismiss() override {
    wxVListBoxComboPopup::OnDismiss();
    // What the list covered is drawn again. On an X server without a
    // compositor, the expose that follows its closing has the panel paint its
    // grey there while the page pane keeps the hole until its next load; a
    // redraw of the whole window, asked for here, brings the page back.
    gtk_widget_queue_draw(gtk_widget_get_toplevel(m_combo->GetHandle()));
    open_ = false;
    quill::AnnounceHighlight(m_combo->GetHandle(), announced_, wxNOT_FOUND);
    announced_ = wxNOT_FOUND;
    // Once the focus is back in the box, where a reader says it closed.
    CallAfter([this] { AnnounceListShown(m_combo->GetHandle(), false); });
  }

  void OnComboKeyEvent(wxKeyEvent& event) override {
    // Arrows in the closed box move on from the text as it is now. Only for
    // the keys that move: the search runs through the whole list.
    switch (event.GetKeyCode()) {
      case WXK_UP:
      case WXK_DOWN:
      case WXK_LEFT:
      case WXK_RIGHT:
      case WXK_PAGEUP:
      case WXK_PAGEDOWN:
      case WXK_HOME:
      case WXK_END:
      case WXK_NUMPAD_UP:
      case WXK_NUMPAD_DOWN:
        FollowText();
        break;
      default:
        break;
    }
    wxVListBoxComboPopup::OnComboKeyEvent(event);
  }

 private:
  // On Wayland the compositor hides the open list at a click outside the
  // program's windows: the box closes it then, as at any other click away.
  void WatchList(GtkWidget* list) {
    if (watching_ || !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(list))) return;
    watching_ = true;
    g_signal_connect(list, "unmap-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, wxComboCtrl* box) {
                       RunFromC([box] {
                         if (box->IsPopupShown()) box->Dismiss();
                       });
                       return FALSE;
                     }),
                     m_combo);
  }

  // The entry the address text equals, letter case counted; none when it was
  // typed rather than picked.
  void FollowText() { m_value = m_strings.Index(m_combo->GetValue(), true); }

  void OnClick(wxMouseEvent& event) {
    // The pointer highlights the entry under it as it moves.
    const int item = wxVListBox::GetSelection();
    if (item == wxNOT_FOUND || !GetItemRect(item).Contains(event.GetPosition())) {
      Dismiss();
      return;
    }
    choosing_ = true;
    event.Skip();
  }

  void OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // The keys that open the list close it again, as on other systems'
    // combo boxes; closing chooses nothing.
    const bool toggle = key == WXK_F4 || (event.AltDown() && (key == WXK_DOWN || key == WXK_UP));
    const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    if (toggle || (enter && wxVListBox::GetSelection() == wxNOT_FOUND)) {
      Dismiss();
      return;
    }
    choosing_ = enter;
    CallAfter(&AddressList::AnnounceHighlight);
    if (key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN) return MovePage(true);
    if (key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP) return MovePage(false);
    event.Skip();
  }

  // As the system's lists do: to the last (first) entry in view, then a page
  // on from there, up to the ends. wx's own list moves to the top of the view
  // after scrolling it, which a short list can't scroll, so it sticks.
  void MovePage(bool down) {
    const int count = static_cast<int>(GetCount());
    if (count == 0) return;
    const int first = static_cast<int>(GetVisibleRowsBegin());
    int last = static_cast<int>(GetVisibleRowsEnd()) - 1;
    // The last row in view may be cut off at the bottom.
    if (last > first && !GetClientRect().Contains(GetItemRect(last).GetBottomLeft())) --last;
    const int page = std::max(1, last - first);
    const int from = wxVListBox::GetSelection();
    int to;
    if (from == wxNOT_FOUND) {
      to = down ? first : last;
    } else if (down) {
      to = from < last ? last : from + page;
    } else {
      to = from > first ? first : from - page;
    }
    wxVListBox::SetSelection(std::clamp(to, 0, count - 1));  // scrolls it into view
  }

  // Screen readers follow the highlight as it moves through the list.
  void AnnounceHighlight() {
    const int now = Highlighted();
    if (now == announced_) return;
    quill::AnnounceHighlight(m_combo->GetHandle(), announced_, now);
    announced_ = now;
  }

  mutable bool choosing_ = false;
  bool open_ = false;
  bool watching_ = false;
  int announced_ = wxNOT_FOUND;
};

// The X window the window manager has made active (None for none), or
// nothing without a window manager that says.
std::optional<Window> ActiveWindow(GtkWidget* any) {
  GdkScreen* screen = gtk_widget_get_screen(any);
  const char* name = "_NET_ACTIVE_WINDOW";
  if (!GDK_IS_X11_SCREEN(screen) ||
      !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string(name))) {
    return std::nullopt;
  }
  Display* display = GDK_SCREEN_XDISPLAY(screen);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<Window> active;
  if (XGetWindowProperty(display, GDK_ROOT_WINDOW(), XInternAtom(display, name, False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    active = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return active;
}

Window XidOf(GtkWidget* top) {
  GdkWindow* window = gtk_widget_get_window(top);
  return window != nullptr && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : None;
}

}  // namespace

// What the box's accessible objects read, and the window it watches.
struct AddressBox::Native final : AddressListSource {
  explicit Native(AddressBox* box, AddressList* list) : box(box), list(list) {}
  ~Native() {
    for (const gulong handler : window_handlers) g_signal_handler_disconnect(window, handler);
    if (activation_check != 0) g_source_remove(activation_check);
  }

  // The open list is a window of its own: it closes when the box's window
  // leaves the screen (minimised, hidden, moved to another workspace) or
  // stops being the active window, as GTK's own combo boxes close theirs;
  // else it would stay on the desktop without it.
  void WatchWindow(GtkWidget* top) {
    window = top;
    window_handlers = {
        g_signal_connect(top, "window-state-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, Native* self) {
                           if ((event->new_window_state &
                                (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0) {
                             RunFromC([self] { self->CloseList(); });
                           }
                           return FALSE;
                         }),
                         this),
        g_signal_connect(top, "unmap-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Native* self) {
                           RunFromC([self] { self->CloseList(); });
                           return FALSE;
                         }),
                         this),
        g_signal_connect(top, "notify::is-active",
                         G_CALLBACK(+[](GtkWindow* top, GParamSpec*, Native* self) {
                           if (!gtk_window_is_active(top)) {
                             RunFromC([self] { self->CheckActivationSoon(); });
                           }
                         }),
                         this),
    };
  }
  void CloseList() {
    if (box->IsPopupShown()) box->Dismiss();
  }
  // The list's own grab takes the focus from the window too, so only the
  // window manager can tell that another window was made active; it names
  // that window just after it moves the focus.
  void CheckActivationSoon() {
    if (activation_check != 0) return;
    activation_check = g_timeout_add(
        kActivationSettleMs,
        +[](gpointer data) {
          auto* self = static_cast<Native*>(data);
          self->activation_check = 0;
          RunFromC([self] {
            if (const auto active = ActiveWindow(self->window);
                active && *active != XidOf(self->window)) {
              self->CloseList();
            }
          });
          return G_SOURCE_REMOVE;
        },
        this);
  }

  int EntryCount() const override { return static_cast<int>(box->GetCount()); }
  std::string EntryUtf8(int index) const override {
    return box->GetString(static_cast<unsigned>(index)).utf8_string();
  }
  int HighlightedEntry() const override { return list->Highlighted(); }
  bool ListShown() const override { return list->IsOpen(); }
  bool TextFieldFocused() const override {
    return box->GetTextCtrl() != nullptr && gtk_widget_is_focus(box->GetTextCtrl()->GetHandle());
  }
  void ToggleList() override {
    if (box->IsPopupShown()) {
      box->Dismiss();
    } else {
      box->Popup();
    }
  }

  AddressBox* box;
  AddressList* list;
  GtkWidget* window = nullptr;
  std::vector<gulong> window_handlers;
  guint activation_check = 0;

  static constexpr guint kActivationSettleMs = 100;
};

AddressBox::AddressBox(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : fixed_size_(size) {
  Create(parent, wxID_ANY, "about:blank", pos, size, 0, nullptr, wxCB_DROPDOWN);
  auto* list = new AddressList;
  SetPopupControl(list);  // before any entry is added
  native_ = std::make_unique<Native>(this, list);
  MakeAccessibleComboBox(GetHandle(), native_.get());
  native_->WatchWindow(wxGetTopLevelParent(parent)->GetHandle());
}

AddressBox::~AddressBox() { ForgetAddressListSource(GetHandle()); }

namespace {

// Drops GDK's warning that a popup was mapped before it was grabbed: wx grabs
// the pointer once the list is shown, after the seat's grab below, which is
// the one the compositor takes.
void IgnoreLateGrabWarning(const gchar* domain, GLogLevelFlags level, const gchar* message,
                           gpointer) {
  if (message != nullptr && g_str_has_prefix(message, "Window") != FALSE &&
      std::strstr(message, "already mapped at the time of grabbing") != nullptr) {
    return;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void AddressBox::DoShowPopup(const wxRect& rect, int flags) {
  wxWindow* list = GetPopupWindow();
  GtkWidget* top = gtk_widget_get_toplevel(GetHandle());
  if (list == nullptr || !GDK_IS_WAYLAND_WINDOW(gtk_widget_get_window(top))) {
    AddressBoxBase::DoShowPopup(rect, flags);
    return;
  }
  // A Wayland client is never told where its window is, so it can't tell
  // whether the list fits below the box. The compositor places it instead:
  // below the box, or above where there is no room below, as a popup of the
  // window, so every entry can be clicked wherever it shows.
  // Sized but not moved: a position given to GTK would be applied as the
  // list is mapped, in place of the compositor's.
  const wxRect sized(list->GetPosition(), rect.GetSize());
  list->SetSize(sized);
  GtkWidget* list_top = list->GetHandle();
  gtk_widget_realize(list_top);
  GdkWindow* list_window = gtk_widget_get_window(list_top);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(GetHandle(), top, 0, 0, &x, &y);
  const GdkRectangle box{x, y, GetSize().x, GetSize().y};
  gdk_window_move_to_rect(list_window, &box, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                          static_cast<GdkAnchorHints>(GDK_ANCHOR_FLIP_Y | GDK_ANCHOR_SLIDE_X), 0,
                          0);
  // Grabbed as it is mapped, so that the compositor closes it at a click
  // anywhere else (it hides the window; see WatchList) and gives it the input.
  const guint handler =
      g_log_set_handler("Gdk", G_LOG_LEVEL_WARNING, IgnoreLateGrabWarning, nullptr);
  struct Showing {
    AddressBox* box;
    const wxRect& rect;
    int flags;
  } showing{this, sized, flags};
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(top));
  GdkEvent* event = gtk_get_current_event();
  const bool grabbed =
      seat != nullptr &&
      gdk_seat_grab(
          seat, list_window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, event,
          +[](GdkSeat*, GdkWindow*, gpointer data) {
            auto* s = static_cast<Showing*>(data);
            RunFromC([s] { s->box->AddressBoxBase::DoShowPopup(s->rect, s->flags); });
          },
          &showing) == GDK_GRAB_SUCCESS;
  if (event != nullptr) gdk_event_free(event);
  // No seat to grab (a compositor without input), or the grab refused: shown
  // all the same, as a popup without the grab.
  if (!grabbed && !list->IsShown()) AddressBoxBase::DoShowPopup(sized, flags);
  g_log_remove_handler("Gdk", handler);
}

void AddressBox::AppendEntries(const wxArrayString& entries) {
  Append(entries);
  AnnounceEntriesAdded(GetHandle());
}

}  // namespace quill
