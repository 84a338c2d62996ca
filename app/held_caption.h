// Label3's caption as a tick sets it: drawn once the tick's page has been
// answered, or at a deadline if the engine doesn't tell. Laying the label out
// and drawing it sooner takes the CPU from the engine's processes while they
// send the request. Any caption set outside a tick is drawn at once by the
// caller, and wins over a count not yet drawn.
#pragma once

#include <wx/string.h>
#include <wx/timer.h>

class wxStaticText;

namespace quill {

class HeldCaption {
 public:
  // `deadline_ms`: how soon a held caption is drawn at the latest.
  HeldCaption(wxStaticText* label, int deadline_ms);
  HeldCaption(const HeldCaption&) = delete;
  HeldCaption& operator=(const HeldCaption&) = delete;

  // Runs `tick`; the captions offered meanwhile are held.
  template <typename Tick>
  void HoldDuring(Tick tick) {
    holding_ = true;
    tick();
    holding_ = false;
  }
  // Holds the caption, in a tick. Outside one, drops any held caption and
  // returns false: the caller draws this one now.
  bool Offer(const wxString& caption);
  // Draws the held caption, if any: the tick's page has been answered.
  void Show();

 private:
  wxStaticText* label_;
  int deadline_ms_;
  bool holding_ = false;
  bool held_ = false;
  wxString next_;
  wxTimer deadline_;
};

}  // namespace quill
