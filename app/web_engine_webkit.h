// What the Linux files of the web engine share: WebKitGTK set up so that no
// page can take the program or the machine over. Each concern has a file:
// the sandbox check (web_sandbox_webkit.cpp), the user's folders and buses it
// binds (web_folders_webkit.cpp), the context with its limits
// (web_context_webkit.cpp), the pane's view and its policies
// (web_pane_webkit.cpp), and the clean-up (web_cleanup_webkit.cpp).
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace quill {

// The engine aborts the program when it can't make its sandbox, so these
// find out first and throw Error with the reason, for the user's report.
void StartSandboxCheck();
void CheckSandboxCanBeMade();
[[noreturn]] void CanNotMakeSandbox(const std::wstring& why);
void CheckUserFolders();
void GiveTheEngineAnAccessibilityBusItCanBind();
void CheckSessionBusFolder();

// Whether the engine's sandbox is on (it is, but in test harnesses that
// turn it off with the engine's own switch).
bool Sandboxed();

// The one context every page runs on, made once, with the memory limits.
WebKitWebContext* BoundedWebContext();

}  // namespace quill
