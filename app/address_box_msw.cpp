#include "app/address_box.h"

#include <wx/stattext.h>

namespace quill {

// The system's combo box puts an entry into the text only when one is chosen,
// and is readable by assistive technology as it is.
AddressBox::AddressBox(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : AddressBoxBase(parent, wxID_ANY, "about:blank", pos, size, 0, nullptr, wxCB_DROPDOWN),
      fixed_size_(size) {}

AddressBox::~AddressBox() = default;

struct AddressBox::Native {};

// Assistive technology names a control after the caption just before it
// among its siblings. Captions take no focus, so this leaves the tab order.
void AddressBox::TakeNameFrom(wxStaticText* caption) { caption->MoveBeforeInTabOrder(this); }

void AddressBox::AppendEntries(const wxArrayString& entries) { Append(entries); }

}  // namespace quill
