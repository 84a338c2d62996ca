#include "history/history.h"

#include "history/address_text.h"
#include "history/codepage.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace quill {

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw FileError(L"无法得知程序所在的文件夹。");
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw FileError(L"无法得知程序所在的文件夹：/proc/self/exe 读取失败：" +
                    SystemErrorText(error.value()) + L"。");
  }
  return exe.parent_path();
#endif
}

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
