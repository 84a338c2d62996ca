// The remembered addresses: url.txt in the program's own folder, one address a
// line, oldest first. It knows nothing of the list that shows them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history/text_file.h"

namespace quill {

// The folder that holds the running program.
std::filesystem::path ProgramFolder();
// ProgramFolder() / "url.txt".
std::filesystem::path DefaultHistoryPath();

// Every line of the file, in file order; creates the file empty when missing.
// Throws FileError.
std::vector<std::wstring> LoadHistory(FileSystem& file_system, const std::filesystem::path& path);

// Adds one line. Line breaks in the address are dropped first, as a browser
// drops them from an address, so one address is always exactly one line. A
// character the file can't hold is written as its UTF-8 percent-escapes, the
// form the engine sends anyway, so the line opens the same page; a local
// file's path with such characters is written as its file:// URL instead.
// Throws FileError.
void AppendHistory(FileSystem& file_system, const std::filesystem::path& path,
                   std::wstring_view address);

}  // namespace quill
