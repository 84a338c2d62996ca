#include "app/address_box.h"

namespace quill {

// The system's combo box puts an entry into the text only when one is chosen,
// and is readable by assistive technology as it is.
AddressBox::AddressBox(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : AddressBoxBase(parent, wxID_ANY, "about:blank", pos, size, 0, nullptr, wxCB_DROPDOWN),
      fixed_size_(size) {}

}  // namespace quill
