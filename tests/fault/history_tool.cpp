// Appends an address to a history file again and again, as Start does, for the
// fault tests: history_tool FILE ADDRESS COUNT. Exits 1 with the failure
// report on standard error when an append fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/codepage.h"
#include "history/history.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: history_tool FILE ADDRESS COUNT\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const std::string address = argv[2];
  const long count = std::atol(argv[3]);
  quill::FileSystem fs;
  try {
    for (long i = 0; i < count; ++i) {
      quill::AppendHistory(fs, path, std::wstring(address.begin(), address.end()));
    }
  } catch (const quill::FileError& error) {
    std::fprintf(stderr, "%s\n", quill::ToUtf8(error.message()).c_str());
    return 1;
  }
  return 0;
}
