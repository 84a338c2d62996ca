// Test helpers: a fresh temporary folder, whole-file reads and writes, and a
// scoped LC_ALL.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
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
  // Throws std::runtime_error when no folder can be made there.
  TempDir() {
    std::random_device random;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) throw std::runtime_error("no temporary folder: " + error.message());
    // A few tries for a name not yet taken; any other failure is final.
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = base / ("quill-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_, error)) return;
      if (error && error != std::errc::file_exists) break;
    }
    throw std::runtime_error("can't make a folder in " + base.string() + ": " +
                             (error ? error.message() : std::string("every name taken")));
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
  if (n.find("BIG5") != std::string::npos) return acp == 950;
  if (n.find("SJIS") != std::string::npos) return acp == 932;
  if (n.find("UTF-8") != std::string::npos) return acp == CP_UTF8;
  return false;
#else
  locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  freelocale(l);
  return true;
#endif
}

// Sets an environment variable for its lifetime, then restores it as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    Set(value);
  }
  ~ScopedEnv() { had_ ? Set(old_.c_str()) : Unset(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
#ifdef _WIN32
  void Set(const char* value) { ::_putenv_s(name_.c_str(), value); }
  void Unset() { ::_putenv_s(name_.c_str(), ""); }
#else
  void Set(const char* value) { ::setenv(name_.c_str(), value, 1); }
  void Unset() { ::unsetenv(name_.c_str()); }
#endif
  std::string name_, old_;
  bool had_ = false;
};

// LC_ALL for its lifetime. (On Windows it changes nothing the program reads:
// check LocaleAvailable first.)
class ScopedLocale : public ScopedEnv {
 public:
  explicit ScopedLocale(const char* name) : ScopedEnv("LC_ALL", name) {}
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
