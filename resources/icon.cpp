/*
 * Binds the 48- and 32-pixel XPM icon images to the names the header declares.
 */
#include "resources/icon.h"

#include "resources/quillmere_32.xpm"
#include "resources/quillmere_48.xpm"

namespace quill {

const char* const* const kIcon48Xpm = quillmere_48_xpm;
const char* const* const kIcon32Xpm = quillmere_32_xpm;

}  // namespace quill
