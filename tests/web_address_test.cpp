// What the browser layer hands the engine for an address as typed.
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/web_engine.h"
#include "tests/test_support.h"
#include "tests/wx_printer.h"

namespace quill {
namespace {

TEST(LoadableAddress, BareHostsGetHttpAndEverythingElseIsKept) {
  const struct {
    const wchar_t* typed;
    const wchar_t* loaded;
  } cases[] = {
      {L"www.example.com", L"http://www.example.com"},
      {L"example.com/path?q=1#f", L"http://example.com/path?q=1#f"},
      {L"localhost:8080", L"http://localhost:8080"},
      {L"localhost:8080/x", L"http://localhost:8080/x"},
      {L"127.0.0.1:80/x", L"http://127.0.0.1:80/x"},
      {L"例子.测试", L"http://例子.测试"},
      {L"http://a.example/", L"http://a.example/"},
      {L"HTTPS://a.example/", L"HTTPS://a.example/"},
      {L"about:blank", L"about:blank"},
      {L"file:///etc/hosts", L"file:///etc/hosts"},
      {L"view-source:http://a/", L"view-source:http://a/"},
      {L"mailto:a@b.example", L"mailto:a@b.example"},
      {L"", L""},
      {L"/tmp/page.html", L"file:///tmp/page.html"},
      {L"/tmp/我的 page#1?.html", L"file:///tmp/%E6%88%91%E7%9A%84%20page%231%3F.html"},
      {L"/tmp/100%.html", L"file:///tmp/100%25.html"},
      {L"//host/share", L"//host/share"},
      {L"\\\\host\\share\\page.html", L"\\\\host\\share\\page.html"},
      {L"C:\\page.html", L"C:\\page.html"},
      {L"C:/page.html", L"C:/page.html"},
      {L"C:", L"C:"},
      // Hosts with ports are not drives.
      {L"[::1]:8080/path", L"http://[::1]:8080/path"},
      {L"h:8080/x", L"http://h:8080/x"},
      // Spaces, tabs and other C0 controls around an address, as pasted from
      // mail, are no part of it.
      {L" http://a/lead", L"http://a/lead"},
      {L"\thttp://a/tab", L"http://a/tab"},
      {L"\r\n\x1f http://a/ \t\x7f", L"http://a/ \t\x7f"},
      {L"http://a/trail \t", L"http://a/trail"},
      {L"  example.com ", L"http://example.com"},
      {L" \t/tmp/page.html ", L"file:///tmp/page.html"},
      {L" \t ", L""},
      // Blanks inside are the address's own.
      {L"http://a/b c", L"http://a/b c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(wxString(c.typed)));
    EXPECT_EQ(LoadableAddress(c.typed), wxString(c.loaded));
  }
}

// A failure shows the text itself, with the spaces that look alike told apart.
TEST(WxStringInFailures, IsShownAsQuotedTextWithUnseenCharactersEscaped) {
  EXPECT_EQ(::testing::PrintToString(wxString(L"刷新次数:\u20095")), "\"刷新次数:\\u20095\"");
  EXPECT_EQ(::testing::PrintToString(wxString(L"a\"b\nc")), "\"a\\\"b\\u000Ac\"");
}

// The harness says why it can't make a temporary folder instead of trying
// for ever.
TEST(TempDirInTests, ReportsAFolderItCanNotMake) {
#ifdef _WIN32
  GTEST_SKIP() << "TMPDIR is read on POSIX systems only";
#else
  testing::ScopedEnv tmpdir("TMPDIR", "/proc");
  EXPECT_THROW(testing::TempDir(), std::runtime_error);
#endif
}

}  // namespace
}  // namespace quill
