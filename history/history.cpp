#include "history/history.h"

#include "history/address_text.h"
#include "history/codepage.h"

namespace quill {

std::filesystem::path DefaultHistoryPath() { return ProgramFolder() / "url.txt"; }

std::vector<std::wstring> LoadHistory(FileSystem& file_system, const std::filesystem::path& path) {
  TextStream stream = file_system.OpenTextFile(path, IOMode::kForReading, true);
  std::vector<std::wstring> lines;
  while (!stream.AtEndOfStream()) lines.push_back(stream.ReadLine());
  stream.Close();
  return lines;
}

void AppendHistory(FileSystem& file_system, const std::filesystem::path& path,
                   std::wstring_view address) {
  std::wstring line;
  line.reserve(address.size());
  for (wchar_t c : address) {
    if (c != L'\r' && c != L'\n') line.push_back(c);
  }
  TextStream stream = file_system.OpenTextFile(path, IOMode::kForAppending, true);
  // Escapes would change what a path names; its file:// URL opens the same file.
  const std::wstring_view address_alone = WithoutBlanksAround(line);
  if (IsLocalPath(address_alone) && !stream.Holds(line)) line = FileUrl(address_alone);
  stream.WriteLine(line);
  stream.Close();
}

}  // namespace quill
