// Combo1, the address box: an editable address with a drop-down list of the
// remembered addresses. On Windows it is the system's own combo box. Under
// GTK it is drawn by wx over a virtual list, so even a history of 100,000
// addresses fills and drops down at once (GTK's own combo box makes a menu
// item per entry, in quadratic time, and can't show that many in a list).
#pragma once

#include <memory>

#include <wx/arrstr.h>

#ifdef __WXMSW__
#include <wx/combobox.h>
#else
#include <wx/odcombo.h>
#endif

namespace quill {

#ifdef __WXMSW__
using AddressBoxBase = wxComboBox;
#else
using AddressBoxBase = wxOwnerDrawnComboBox;
#endif

class AddressBox : public AddressBoxBase {
 public:
  AddressBox(wxWindow* parent, const wxPoint& pos, const wxSize& size);
  ~AddressBox() override;

  // Appends entries to the list in one step; the text stays as it is.
  void AppendEntries(const wxArrayString& entries);

 protected:
  // wx would otherwise work out a best size, which it never uses here, by
  // measuring the text of every entry: half a second for 100,000 addresses.
  wxSize DoGetBestSize() const override { return fixed_size_; }
#ifndef __WXMSW__
  // Where the window system places the list itself (Wayland).
  void DoShowPopup(const wxRect& rect, int flags) override;
#endif

 private:
  wxSize fixed_size_;
  // What the window system needs beside the control itself.
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace quill
