#include "app/address_box.h"

#include <wx/wupdlock.h>

namespace quill {

struct AddressBox::Native {};

// The system's combo box puts an entry into the text only when one is chosen,
// and assistive technology reads its list and entries from the system.
AddressBox::AddressBox(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : AddressBoxBase(parent, wxID_ANY, "about:blank", pos, size, 0, nullptr, wxCB_DROPDOWN),
      fixed_size_(size) {}

AddressBox::~AddressBox() = default;

void AddressBox::AppendEntries(const wxArrayString& entries) {
  // Not redrawn entry by entry: a third of the time for 100,000 entries.
  wxWindowUpdateLocker no_redraw(this);
  Append(entries);
}

}  // namespace quill
