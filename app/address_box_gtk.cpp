#include "app/address_box.h"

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
    return true;
  }

  // What the box takes into its text when the list closes: the entry being
  // chosen, or else the text as it is.
  wxString GetStringValue() const override {
    if (!choosing_) return m_combo->GetValue();
    choosing_ = false;
    return wxVListBoxComboPopup::GetStringValue();
  }

  void OnPopup() override {
    choosing_ = false;
    FollowText();
    wxVListBoxComboPopup::OnPopup();  // highlights m_value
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
    const bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    if (enter && wxVListBox::GetSelection() == wxNOT_FOUND) {
      Dismiss();
      return;
    }
    choosing_ = enter;
    event.Skip();
  }

  mutable bool choosing_ = false;
};

}  // namespace

AddressBox::AddressBox(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : fixed_size_(size) {
  Create(parent, wxID_ANY, "about:blank", pos, size, 0, nullptr, wxCB_DROPDOWN);
  SetPopupControl(new AddressList);  // before any entry is added
}

}  // namespace quill
