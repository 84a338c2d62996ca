// The icon's two images, 48x48 and 32x32 in 256 colours, as XPM data.
#pragma once

namespace quill {

extern const char* const* const kIcon48Xpm;
extern const char* const* const kIcon32Xpm;

}  // namespace quill
