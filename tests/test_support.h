// Test helpers: a fresh temporary folder, whole-file reads and writes, and a
// scoped LC_ALL.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

namespace quill::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / ("quill-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) break;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether the code page of the locale `name` can be had in a test: on Linux,
// when the locale is generated; on Windows, where the ANSI code page is the
// system's and can't be changed, when it is already that one's.
inline bool LocaleAvailable(const char* name) {
#ifdef _WIN32
  const std::string n = name;
  const UINT acp = GetACP();
  if (n.find("GBK") != std::string::npos) return acp == 936;
  if (n.find("UTF-8") != std::string::npos) return acp == CP_UTF8;
  return false;
#else
  locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  freelocale(l);
  return true;
#endif
}

// Sets LC_ALL for its lifetime, then restores the environment as it was. (On
// Windows it changes nothing the program reads: check LocaleAvailable first.)
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    if (const char* old = std::getenv("LC_ALL")) old_ = old, had_ = true;
    Set(name);
  }
  ~ScopedLocale() { had_ ? Set(old_.c_str()) : Unset(); }

 private:
#ifdef _WIN32
  static void Set(const char* value) { ::_putenv_s("LC_ALL", value); }
  static void Unset() { ::_putenv_s("LC_ALL", ""); }
#else
  static void Set(const char* value) { ::setenv("LC_ALL", value, 1); }
  static void Unset() { ::unsetenv("LC_ALL"); }
#endif
  std::string old_;
  bool had_ = false;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace quill::testing
