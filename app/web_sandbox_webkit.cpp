// The sandbox check. The engine runs every page in a bubblewrap sandbox and
// aborts the whole program when it can't make one; so bwrap is tried first,
// and the user gets the reason in a message instead of a crash.
#include <cerrno>
#include <string>

#include <sys/wait.h>

#include "app/web_engine_webkit.h"
#include "history/codepage.h"
#include "history/error.h"

namespace quill {

namespace {

// bwrap takes a few milliseconds, so it is started early and runs while the
// toolkit starts.
const char* const kSandboxCheck[] = {
    "/usr/bin/bwrap", "--ro-bind",         "/",    "/",    "--unshare-pid",
    "--unshare-ipc",  "--die-with-parent", "true", nullptr};
constexpr int kSandboxCheckFlags =
    G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_SEARCH_PATH_FROM_ENVP;

struct SandboxCheck {
  GPid pid = 0;
  std::wstring failed;  // why bwrap couldn't be started
  bool started = false;
} sandbox_check;

// Why the check's bwrap failed; "" when it ran and exited with 0.
std::wstring FailureOf(bool ran, int status, GError* error) {
  std::wstring reason;
  if (!ran || !g_spawn_check_wait_status(status, &error)) {
    // GLib's messages are UTF-8.
    reason = error != nullptr ? FromUtf8(error->message, BadBytes::kShow) : L"?";
  }
  g_clear_error(&error);
  return reason;
}

}  // namespace

[[noreturn]] void CanNotMakeSandbox(const std::wstring& why) {
  throw Error(L"无法为网页建立沙箱" + why);
}

// With this, the engine's own switch, it makes no sandbox (test harnesses only).
bool Sandboxed() { return g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") == nullptr; }

void StartSandboxCheck() {
  if (sandbox_check.started) return;  // once: its result is waited for once
  sandbox_check.started = true;
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(kSandboxCheck), nullptr,
                     static_cast<GSpawnFlags>(kSandboxCheckFlags | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &sandbox_check.pid, &error)) {
    sandbox_check.pid = 0;
    sandbox_check.failed = FailureOf(false, 0, error);
  }
}

void CheckSandboxCanBeMade() {
  StartSandboxCheck();
  std::wstring reason = sandbox_check.failed;
  if (sandbox_check.pid != 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(sandbox_check.pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    sandbox_check.pid = 0;
    if (waited > 0) {
      reason = FailureOf(true, status, nullptr);
    } else {
      // Reaped elsewhere, its status gone: run it again, and wait for it here.
      GError* error = nullptr;
      const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(kSandboxCheck), nullptr,
                                        static_cast<GSpawnFlags>(kSandboxCheckFlags), nullptr,
                                        nullptr, nullptr, nullptr, &status, &error);
      reason = FailureOf(ran, status, error);
    }
  }
  if (!reason.empty()) {
    CanNotMakeSandbox(L"（/usr/bin/bwrap）：" + reason +
                      L"。请确认已安装 bubblewrap，且系统允许用户命名空间。");
  }
}

}  // namespace quill
