// Pieces of the Unicode conversions that each system's code-page files share
// with the common ones (codepage.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "history/codepage.h"

namespace quill {

// A byte that makes no character, or a NUL: U+FFFD, or shown as "\xNN".
void AppendBadByte(std::wstring& text, unsigned char byte, BadBytes bad);

// How many wchar_t the character at text[i] takes: two for a surrogate pair
// where wchar_t has 16 bits, else one.
size_t CharLength(std::wstring_view text, size_t i);

}  // namespace quill
