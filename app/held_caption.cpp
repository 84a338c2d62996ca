/*
 * Holds captions offered during a tick and draws the latest on Show or at the one-shot deadline,
 * whichever is first.
 */
#include "app/held_caption.h"

#include <wx/stattext.h>

namespace quill {

HeldCaption::HeldCaption(wxStaticText* label, int deadline_ms)
    : label_(label), deadline_ms_(deadline_ms), deadline_(label) {
  label->Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { Show(); }, deadline_.GetId());
}

bool HeldCaption::Offer(const wxString& caption) {
  if (!holding_) {
    held_ = false;
    return false;
  }
  next_ = caption;
  // Only the first hold starts the deadline, so later offers don't postpone it.
  if (!held_) deadline_.StartOnce(deadline_ms_);
  held_ = true;
  return true;
}

void HeldCaption::Show() {
  if (!held_) return;
  held_ = false;
  deadline_.Stop();
  label_->SetLabel(next_);
}

}  // namespace quill
