// What the engine leaves behind for this process, removed at a normal end.
#include <filesystem>
#include <string>
#include <system_error>

#include <glib.h>
#include <unistd.h>

#include "app/web_engine.h"
#include "app/web_engine_webkit.h"

namespace quill {

void CleanUpWebEngine() {
  // The sandbox leaves a folder per helper process, named after this process,
  // under the user's runtime folder (the cache folder when there is none);
  // nothing reads them once the process has gone.
  const std::string mine = "webkit-" + std::to_string(::getpid()) + "-";
  for (const char* base : {g_get_user_runtime_dir(), g_get_user_cache_dir()}) {
    const std::filesystem::path folder = std::filesystem::path(base) / ".flatpak";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(mine, 0) != 0 || it->is_symlink(error) || !it->is_directory(error)) continue;
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);  // removes a link, never its target
    }
  }
  const std::filesystem::path link =
      std::filesystem::path(g_get_user_runtime_dir()) / WaylandLinkName();
  std::error_code error;
  if (std::filesystem::is_symlink(link, error)) std::filesystem::remove(link, error);
}

}  // namespace quill
