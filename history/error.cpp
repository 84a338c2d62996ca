#include "history/error.h"

#include <utility>

#include "history/codepage.h"

namespace quill {

Error::Error(std::wstring message)
    : std::runtime_error(ToUtf8(message)), message_(std::move(message)) {}

std::wstring DisplayText(std::string_view bytes) {
  NarrowCodec codec;
  return codec.Decode(bytes, BadBytes::kShow);
}

}  // namespace quill
