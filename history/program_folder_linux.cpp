/*
 * Finds the folder holding the running program by reading the /proc/self/exe link, throwing
 * FileError with the system's reason when the link can't be read.
 */
#include <system_error>

#include "history/codepage.h"
#include "history/history.h"
#include "history/text_file.h"

namespace quill {

std::filesystem::path ProgramFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw FileError(L"无法得知程序所在的文件夹：/proc/self/exe 读取失败：" +
                    SystemErrorText(error.value()) + L"。");
  }
  return exe.parent_path();
}

}  // namespace quill
