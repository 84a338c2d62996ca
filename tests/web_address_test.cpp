// What the browser layer hands the engine for an address as typed.
#include <gtest/gtest.h>

#include "app/web_engine.h"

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
  };
  for (const auto& c : cases) EXPECT_EQ(LoadableAddress(c.typed), wxString(c.loaded)) << c.typed;
}

}  // namespace
}  // namespace quill
