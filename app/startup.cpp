/*
 * Start-up fills the address list, loads the box's text and records the outer size; KeepSize
 * restores it after resizes.
 */
#include "app/startup.h"

#include "convert/convert.h"
#include "history/history.h"

namespace quill {

void Load(FormView& view, FormVariables& vars) {
  view.Combo1Append(LoadHistory(vars.FileSystem, vars.HistoryPath));
  view.Navigate(view.Combo1Text());
  view.EnableTimer1(false);
  view.EnableCmdCancel(false);
  vars.SavedWidth = RoundToInt32(view.Form1Width());
  vars.SavedHeight = RoundToInt32(view.Form1Height());
}

void KeepSize(FormView& view, const FormVariables& vars) {
  if (vars.SavedWidth <= 0 || vars.SavedHeight <= 0) return;
  // Each step is tried alone: a failed height still lets the width be set.
  try {
    view.SetForm1Height(vars.SavedHeight);
  } catch (...) {
  }
  try {
    view.SetForm1Width(vars.SavedWidth);
  } catch (...) {
  }
}

}  // namespace quill
