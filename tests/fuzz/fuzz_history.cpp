// Fuzzes reading url.txt from arbitrary bytes. Invariants: nothing crashes;
// each line end (CR LF, LF or a lone CR) gives exactly one entry, and a last
// line without an end gives one more; a byte-order mark at the very start is
// no part of any line, and after a UTF-16 one the line ends are UTF-16 units.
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
  std::wstring text;  // only its line ends count: every other unit is 'x'
  const bool le = bytes.compare(0, 2, "\xFF\xFE") == 0, be = bytes.compare(0, 2, "\xFE\xFF") == 0;
  if (le || be) {
    for (size_t i = 2; i < size; i += 2) {
      const unsigned unit =
          i + 1 < size ? (be ? data[i] << 8 | data[i + 1] : data[i + 1] << 8 | data[i]) : 0xFFFD;
      text.push_back(unit == '\r' || unit == '\n' ? static_cast<wchar_t>(unit) : L'x');
    }
  } else {
    for (size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; i < size; ++i) {
      text.push_back(bytes[i] == '\r' || bytes[i] == '\n' ? bytes[i] : L'x');
    }
  }
  size_t expected = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' || (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n'))) {
      ++expected;
    }
  }
  if (!text.empty() && text.back() != L'\n' && text.back() != L'\r') ++expected;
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
