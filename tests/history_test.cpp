// url.txt on real files: line ends, order, the code page, and failures.
#include "history/history.h"

#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "test_support.h"

namespace quill {
namespace {

using testing::ReadBytes;
using testing::ScopedLocale;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::wstring>;

using testing::LocaleAvailable;

class HistoryTest : public ::testing::Test {
 protected:
  std::filesystem::path Path() const { return dir.path() / "url.txt"; }
  Lines Load() { return LoadHistory(fs, Path()); }
  TempDir dir;
  FileSystem fs;
};

TEST_F(HistoryTest, MissingFileIsCreatedEmpty) {
  EXPECT_EQ(Load(), Lines{});
  ASSERT_TRUE(std::filesystem::exists(Path()));
  EXPECT_EQ(std::filesystem::file_size(Path()), 0u);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

TEST_F(HistoryTest, LineEnds) {
  const ReadCase cases[] = {
      {"empty", "", {}},
      {"crlf", "a\r\nb\r\n", {L"a", L"b"}},
      {"lf", "a\nb\n", {L"a", L"b"}},
      {"lone cr", "a\rb\r", {L"a", L"b"}},
      {"last line without end", "a\r\nb", {L"a", L"b"}},
      {"empty line", "a\r\n\r\nb\r\n", {L"a", L"", L"b"}},
      {"only a line end", "\r\n", {L""}},
      {"cr cr lf", "a\r\r\n", {L"a", L""}},
      {"lf cr", "a\n\rb", {L"a", L"", L"b"}},
      {"mixed, order kept", "3\n1\r\n2\r3", {L"3", L"1", L"2", L"3"}},
      {"duplicates kept", "x\r\nx\r\n", {L"x", L"x"}},
  };
  for (const auto& c : cases) {
    WriteBytes(Path(), c.bytes);
    EXPECT_EQ(Load(), c.lines) << c.name;
  }
}

TEST_F(HistoryTest, AppendWritesCrLfAfterWhatIsThere) {
  WriteBytes(Path(), "old\n");
  AppendHistory(fs, Path(), L"http://a/");
  AppendHistory(fs, Path(), L"");
  AppendHistory(fs, Path(), L"http://b/");
  EXPECT_EQ(ReadBytes(Path()), "old\nhttp://a/\r\n\r\nhttp://b/\r\n");
  EXPECT_EQ(Load(), (Lines{L"old", L"http://a/", L"", L"http://b/"}));
}

TEST_F(HistoryTest, AppendAfterALastLineWithoutAnEndStartsALineOfItsOwn) {
  WriteBytes(Path(), "http://a/\r\nhttp://b/");
  AppendHistory(fs, Path(), L"http://c/");
  EXPECT_EQ(ReadBytes(Path()), "http://a/\r\nhttp://b/\r\nhttp://c/\r\n");
  EXPECT_EQ(Load(), (Lines{L"http://a/", L"http://b/", L"http://c/"}));
  WriteBytes(Path(), "lone-cr\r");
  AppendHistory(fs, Path(), L"x");
  EXPECT_EQ(ReadBytes(Path()), "lone-cr\rx\r\n");
}

TEST_F(HistoryTest, AppendDropsLineBreaksSoOneAddressIsOneLine) {
  AppendHistory(fs, Path(), L"http://a/\r\nb\rc\n");
  EXPECT_EQ(ReadBytes(Path()), "http://a/bc\r\n");
}

TEST_F(HistoryTest, BadBytesNulsAndHugeLinesLoadWithoutLosingALine) {
  if (!LocaleAvailable("C.UTF-8")) GTEST_SKIP() << "needs a UTF-8 code page";
  ScopedLocale utf8("C.UTF-8");
  std::string huge(1 << 20, 'x');
  WriteBytes(Path(), std::string("ok\r\n\xff\xfe\r\n", 8) + std::string("a\0b\r\n", 5) + huge +
                         "\r\n\xe4\xb8\r\n");
  Lines lines = Load();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], L"ok");
  EXPECT_EQ(lines[1], L"\uFFFD\uFFFD");  // invalid bytes show, the line stays
  EXPECT_EQ(lines[2], L"a\uFFFDb");      // a NUL can't cut the entry short
  EXPECT_EQ(lines[3].size(), huge.size());
  EXPECT_EQ(lines[4], L"\uFFFD\uFFFD");  // a cut-off sequence at the end
}

TEST_F(HistoryTest, Utf8LocaleRoundTrip) {
  if (!LocaleAvailable("C.UTF-8")) GTEST_SKIP() << "needs a UTF-8 code page";
  ScopedLocale utf8("C.UTF-8");
  AppendHistory(fs, Path(), L"http://例子.测试/路径");
  EXPECT_EQ(ReadBytes(Path()),
            "http://\xe4\xbe\x8b\xe5\xad\x90.\xe6\xb5\x8b\xe8\xaf\x95/"
            "\xe8\xb7\xaf\xe5\xbe\x84\r\n");
  EXPECT_EQ(Load(), Lines{L"http://例子.测试/路径"});
}

TEST_F(HistoryTest, GbkLocaleRoundTrip) {
  if (!LocaleAvailable("zh_CN.GBK")) GTEST_SKIP() << "zh_CN.GBK not generated (localedef)";
  ScopedLocale gbk("zh_CN.GBK");
  AppendHistory(fs, Path(), L"http://例子.cn/中文");
  // 例 = C0 FD, 子 = D7 D3, 中 = D6 D0, 文 = CE C4 in GBK; no byte-order mark.
  EXPECT_EQ(ReadBytes(Path()), "http://\xc0\xfd\xd7\xd3.cn/\xd6\xd0\xce\xc4\r\n");
  WriteBytes(Path(), ReadBytes(Path()) + "\xc0\xfd\r\n");
  EXPECT_EQ(Load(), (Lines{L"http://例子.cn/中文", L"例"}));
}

TEST_F(HistoryTest, ByteOrderMarkIsSkippedUnderUtf8Only) {
  const std::string bom = "\xEF\xBB\xBF";
  if (LocaleAvailable("C.UTF-8")) {
    ScopedLocale utf8("C.UTF-8");
    WriteBytes(Path(), bom + "http://a/\r\n" + bom + "b\r\n");
    // Only a mark at the very start; one further on is the line's own text.
    EXPECT_EQ(Load(), (Lines{L"http://a/", L"\uFEFFb"}));
    WriteBytes(Path(), bom);
    EXPECT_EQ(Load(), Lines{});
    // Appending leaves the mark where it is and writes none of its own.
    WriteBytes(Path(), bom + "http://a/\r\n");
    AppendHistory(fs, Path(), L"http://c/");
    EXPECT_EQ(ReadBytes(Path()), bom + "http://a/\r\nhttp://c/\r\n");
  }
  if (LocaleAvailable("zh_CN.GBK")) {
    // In GBK those bytes are text, not a mark.
    ScopedLocale gbk("zh_CN.GBK");
    WriteBytes(Path(), bom + "a\r\n");
    ASSERT_EQ(Load().size(), 1u);
    EXPECT_NE(Load()[0], L"a");
  }
}

TEST_F(HistoryTest, CharactersTheCodePageCannotHoldBecomeQuestionMarks) {
#ifdef _WIN32
  GTEST_SKIP() << "the ANSI code page can't be set to ASCII from a test";
#endif
  ScopedLocale c("C");
  AppendHistory(fs, Path(), L"http://x/中");
  EXPECT_EQ(ReadBytes(Path()), "http://x/?\r\n");
}

TEST_F(HistoryTest, HundredThousandLines) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "http://host/" + std::to_string(i) + "\r\n";
  WriteBytes(Path(), bytes);
  Lines lines = Load();
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.front(), L"http://host/0");
  EXPECT_EQ(lines.back(), L"http://host/99999");
}

TEST_F(HistoryTest, DirectoryInItsPlaceFailsWithItsPathAndReason) {
  std::filesystem::create_directory(Path());
  try {
    Load();
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_NE(error.message().find(L"url.txt"), std::wstring::npos);
    EXPECT_NE(error.message().find(L"打开"), std::wstring::npos);
  }
  EXPECT_THROW(AppendHistory(fs, Path(), L"x"), FileError);
}

TEST_F(HistoryTest, TheSystemsReasonIsInTheUsersLanguage) {
  std::filesystem::create_directory(Path());
  struct Case {
    const char* locale;
    const wchar_t* reason;
  } cases[] = {
#ifdef _WIN32
      // On a Chinese system (ANSI code page 936): access is denied, 拒绝访问
      // on Windows, 访问被拒绝 in Wine.
      {"zh_CN.GBK", L"拒绝"},
#else
      {"zh_CN.GBK", L"是一个目录"},
      {"de_DE.UTF-8", L"Ist ein Verzeichnis"},
#endif
  };
  for (const auto& c : cases) {
    if (!LocaleAvailable(c.locale)) continue;
    ScopedLocale user(c.locale);
    try {
      Load();
      ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
      EXPECT_NE(error.message().find(c.reason), std::wstring::npos)
          << c.locale << ": " << ToUtf8(error.message());
    }
  }
}

TEST_F(HistoryTest, FolderThatCanNotBeWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder's write access is an ACL on Windows";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere; the process tests cover this";
  ::chmod(dir.path().c_str(), 0500);
#endif
  EXPECT_THROW(Load(), FileError);
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningTest) {
  std::filesystem::path folder = ProgramFolder();
#ifdef _WIN32
  EXPECT_TRUE(std::filesystem::exists(folder / "quill_unit_tests.exe"));
#else
  EXPECT_TRUE(std::filesystem::exists(folder / "quill_unit_tests"));
#endif
  EXPECT_EQ(DefaultHistoryPath(), folder / "url.txt");
}

}  // namespace
}  // namespace quill
