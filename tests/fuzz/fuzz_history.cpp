// Fuzzes reading url.txt from arbitrary bytes. Invariants: nothing crashes;
// each line end (CR LF, LF or a lone CR) gives exactly one entry, and a last
// line without an end gives one more; a UTF-8 byte-order mark at the very
// start, under a UTF-8 code page, is no part of any line.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "history/history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                            ("quill-fuzz-" + std::to_string(::getpid()) + ".txt");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string text = bytes;
  if (quill::NarrowCodec().IsUtf8() && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t expected = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++expected;
    }
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++expected;
  quill::FileSystem fs;
  const auto lines = quill::LoadHistory(fs, path);
  if (lines.size() != expected) std::abort();
  for (const auto& line : lines) {
    for (wchar_t c : line) {
      if (c == L'\r' || c == L'\n' || c == L'\0') std::abort();
    }
  }
  return 0;
}
