// Start-up (Load of Form1) and the fixed window size (Resize of Form1).
#pragma once

#include "refresh/form_view.h"

namespace quill {

// Fills the address list from url.txt, shows the address text in the browser,
// leaves the window idle and takes its size. Throws FileError.
void Load(FormView& view, FormVariables& vars);

// Puts the window back to the size start-up took, height first. A step that
// fails is skipped. Does nothing before start-up has taken the size, so early
// size reports can't shrink the window to nothing.
void KeepSize(FormView& view, const FormVariables& vars);

}  // namespace quill
