// Drives a running Windows program from outside, through the Win32 API, for
// the tests that run the Windows build under Wine. Output is UTF-8.
//   win_probe list TITLE               the window, then each child control:
//                                      class|text|enabled|visible|x|y|w|h
//                                      (rectangles in the window's client area)
//   win_probe click TITLE TEXT         clicks the button captioned TEXT
//   win_probe settext TITLE N TEXT     sets the text of the N-th Edit control
//   win_probe items TITLE              the entries of the first ComboBox
//   win_probe resize TITLE W H         asks the window for a new outer size
//   win_probe close TITLE              asks the window to close, as its close box does
//   win_probe wait TITLE SECONDS       waits until such a window is visible
//   win_probe accessible TITLE CLASS N the N-th control of that class (from
//                                      0, nested ones counted) as assistive
//                                      technology reads it: role|name
//   win_probe press TITLE TEXT         puts the focus on the button captioned
//                                      TEXT and presses Space on it
//   win_probe focus TITLE              the control with the keyboard focus:
//                                      class|text
//   win_probe pixel TITLE X Y          the colour at that point of the client
//                                      area: r,g,b
//   win_probe version - FILE           the file's details: product|description|
//                                      file version|original file name
// TITLE is a top-level window's exact caption. Exit status 2: no such window.
#define _WIN32_WINNT 0x0A00  // GetDpiForWindow
#include <oleacc.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND window) {
  // WM_GETTEXT, which the system carries across processes; GetWindowText
  // would give another process's edit box its creation caption instead.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
    return {};
  }
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  text.resize(static_cast<size_t>(copied));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

struct Search {
  std::wstring title;
  HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  if (IsWindowVisible(window) && TextOf(window) == s->title) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK Collect(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

HWND FindTop(const std::wstring& title) {
  Search search{title, nullptr};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> Children(HWND top) {
  std::vector<HWND> children;
  EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&children));
  return children;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 64;
  const std::wstring command = argv[1];
  const std::wstring title = argv[2];
  if (command == L"version") {
    if (argc < 4) return 64;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[3], &ignored);
    if (size == 0) return 1;
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(argv[3], 0, size, info.data())) return 1;
    const wchar_t* names[] = {L"ProductName", L"FileDescription", L"FileVersion",
                              L"OriginalFilename"};
    std::string line;
    for (const wchar_t* name : names) {
      const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
      wchar_t* value = nullptr;
      UINT length = 0;
      if (!line.empty()) line += "|";
      if (VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
        line += Utf8(std::wstring(value, length > 0 ? length - 1 : 0));
      }
    }
    std::printf("%s\n", line.c_str());
    return 0;
  }
  if (command == L"wait") {
    const DWORD until =
        GetTickCount() + static_cast<DWORD>(_wtoi(argc > 3 ? argv[3] : L"30") * 1000);
    while (FindTop(title) == nullptr) {
      if (GetTickCount() > until) return 2;
      Sleep(100);
    }
    return 0;
  }
  HWND top = FindTop(title);
  if (top == nullptr) return 2;
  if (command == L"pixel") {
    if (argc < 5) return 64;
    // From the screen, as it is shown: the window's own DC may not read back.
    POINT at{_wtoi(argv[3]), _wtoi(argv[4])};
    ClientToScreen(top, &at);
    HDC dc = GetDC(nullptr);
    const COLORREF colour = GetPixel(dc, at.x, at.y);
    ReleaseDC(nullptr, dc);
    std::printf("%u,%u,%u\n", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return 0;
  }
  if (command == L"list") {
    RECT outer, client;
    GetWindowRect(top, &outer);
    GetClientRect(top, &client);
    std::printf("window|%s|%ld|%ld|%ld|%ld|%u\n", Utf8(TextOf(top)).c_str(),
                outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom,
                GetDpiForWindow(top));
    for (HWND child : Children(top)) {
      RECT r;
      GetWindowRect(child, &r);
      POINT corner{r.left, r.top};
      ScreenToClient(top, &corner);
      std::printf("%s|%s|%d|%d|%ld|%ld|%ld|%ld\n", Utf8(ClassOf(child)).c_str(),
                  Utf8(TextOf(child)).c_str(), IsWindowEnabled(child) ? 1 : 0,
                  IsWindowVisible(child) ? 1 : 0, corner.x, corner.y, r.right - r.left,
                  r.bottom - r.top);
    }
    return 0;
  }
  if (command == L"accessible" && argc > 4) {
    int n = _wtoi(argv[4]);
    for (HWND child : Children(top)) {
      if (ClassOf(child) != argv[3] || n-- != 0) continue;
      CoInitialize(nullptr);
      IAccessible* accessible = nullptr;
      if (FAILED(AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT),
                                            IID_IAccessible,
                                            reinterpret_cast<void**>(&accessible)))) {
        return 4;
      }
      VARIANT self;
      VariantInit(&self);
      self.vt = VT_I4;
      self.lVal = CHILDID_SELF;
      VARIANT role;
      VariantInit(&role);
      BSTR name = nullptr;
      accessible->get_accRole(self, &role);
      accessible->get_accName(self, &name);
      std::printf("%ld|%s\n", role.vt == VT_I4 ? role.lVal : -1L,
                  name != nullptr ? Utf8(std::wstring(name, SysStringLen(name))).c_str() : "");
      SysFreeString(name);
      accessible->Release();
      return 0;
    }
    return 3;
  }
  if (command == L"press" && argc > 3) {
    // The keyboard's way: the focus on the button, then Space.
    for (HWND child : Children(top)) {
      if (ClassOf(child) != L"Button" || TextOf(child) != argv[3]) continue;
      const DWORD theirs = GetWindowThreadProcessId(top, nullptr);
      AttachThreadInput(GetCurrentThreadId(), theirs, TRUE);
      SetForegroundWindow(top);
      SetFocus(child);
      AttachThreadInput(GetCurrentThreadId(), theirs, FALSE);
      Sleep(200);
      SendMessageW(child, WM_KEYDOWN, VK_SPACE, 0x00390001);
      SendMessageW(child, WM_KEYUP, VK_SPACE, 0xC0390001);
      return 0;
    }
    return 3;
  }
  if (command == L"focus") {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return 1;
    if (info.hwndFocus == nullptr) {
      std::printf("(none)\n");
    } else {
      std::printf("%s|%s\n", Utf8(ClassOf(info.hwndFocus)).c_str(),
                  Utf8(TextOf(info.hwndFocus)).c_str());
    }
    return 0;
  }
  if (command == L"click" && argc > 3) {
    for (HWND child : Children(top)) {
      if (ClassOf(child) == L"Button" && TextOf(child) == argv[3]) {
        SendMessageW(child, BM_CLICK, 0, 0);
        return 0;
      }
    }
    return 3;
  }
  if (command == L"settext" && argc > 4) {
    int n = _wtoi(argv[3]);
    for (HWND child : Children(top)) {
      if (ClassOf(child) == L"Edit" && n-- == 0) {
        SendMessageW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
        return 0;
      }
    }
    return 3;
  }
  if (command == L"items") {
    for (HWND child : Children(top)) {
      if (ClassOf(child) != L"ComboBox") continue;
      const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        std::wstring item(static_cast<size_t>(SendMessageW(child, CB_GETLBTEXTLEN, i, 0)) + 1,
                          L'\0');
        item.resize(static_cast<size_t>(
            SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        std::printf("%s\n", Utf8(item).c_str());
      }
      return 0;
    }
    return 3;
  }
  if (command == L"close") {
    PostMessageW(top, WM_CLOSE, 0, 0);  // what the close box sends
    return 0;
  }
  if (command == L"resize" && argc > 4) {
    SetWindowPos(top, nullptr, 0, 0, _wtoi(argv[3]), _wtoi(argv[4]), SWP_NOMOVE | SWP_NOZORDER);
    return 0;
  }
  return 64;
}
