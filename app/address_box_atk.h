// The address box as assistive technology (ATK, and AT-SPI through it) sees
// it under GTK: a combo box (named after its caption by NameAfterCaption),
// holding its text field and a list whose entries are list items. The items are made only when a
// reader asks for them, so a long history costs nothing until it is read.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _AtkObject AtkObject;

namespace quill {

// What the accessible objects read from the box, on the GUI thread.
class AddressListSource {
 public:
  virtual int EntryCount() const = 0;
  virtual std::string EntryUtf8(int index) const = 0;
  // The entry highlighted in the open list; -1 when none is, or it's closed.
  virtual int HighlightedEntry() const = 0;
  virtual bool ListShown() const = 0;
  // Whether the box's text field has the keyboard focus.
  virtual bool TextFieldFocused() const = 0;
  // Opens the list, or closes it when it is open.
  virtual void ToggleList() = 0;

 protected:
  ~AddressListSource() = default;
};

// Gives `box` (the box's own widget) an accessible combo box of our own.
// Call before the window is shown; `source` must outlive the widget or be
// forgotten first.
void MakeAccessibleComboBox(GtkWidget* box, AddressListSource* source);

// Stops reading from the source, which is going away.
void ForgetAddressListSource(GtkWidget* box);

// Tells assistive technology what changed in the list.
void AnnounceListShown(GtkWidget* box, bool shown);
void AnnounceHighlight(GtkWidget* box, int previous, int current);
void AnnounceEntriesAdded(GtkWidget* box);

}  // namespace quill
