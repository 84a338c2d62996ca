// Fuzzes reading url.txt from arbitrary bytes. Invariants: nothing crashes;
// each line end (CR LF, LF or a lone CR) gives exactly one entry, and a last
// line without an end gives one more.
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
  size_t expected = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
      ++expected;
    }
  }
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') ++expected;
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
