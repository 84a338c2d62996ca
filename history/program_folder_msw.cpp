/*
 * Finds the running program's folder from its module path on Windows. A result that fills the
 * whole buffer may be cut short, so the buffer doubles and the call repeats.
 */
#include <string>

#include <windows.h>

#include "history/history.h"
#include "history/text_file.h"

namespace quill {

std::filesystem::path ProgramFolder() {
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
}

}  // namespace quill
