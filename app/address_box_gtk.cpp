#include "app/address_box.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include "app/address_box_atk.h"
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
    }
    wxVListBoxComboPopup::OnPopup();  // highlights m_value
    AnnounceListShown(m_combo->GetHandle(), true);
    CallAfter(&AddressList::AnnounceHighlight);
  }

  void OnDismiss() override {
    wxVListBoxComboPopup::OnDismiss();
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
  int announced_ = wxNOT_FOUND;
};

}  // namespace

// What the box's accessible objects read.
struct AddressBox::Native final : AddressListSource {
  explicit Native(AddressBox* box, AddressList* list) : box(box), list(list) {}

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
};

AddressBox::AddressBox(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : fixed_size_(size) {
  Create(parent, wxID_ANY, "about:blank", pos, size, 0, nullptr, wxCB_DROPDOWN);
  auto* list = new AddressList;
  SetPopupControl(list);  // before any entry is added
  native_ = std::make_unique<Native>(this, list);
  MakeAccessibleComboBox(GetHandle(), native_.get());
}

AddressBox::~AddressBox() { ForgetAddressListSource(GetHandle()); }

void AddressBox::AppendEntries(const wxArrayString& entries) {
  Append(entries);
  AnnounceEntriesAdded(GetHandle());
}

}  // namespace quill
