// url.txt on real files: line ends, order, the code page, and failures.
#include "history/history.h"

#include "history/codepage.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

// A file that says its encoding with a byte-order mark is read in it and
// appended to in it, whatever the code page; the bytes already there stay.
TEST_F(HistoryTest, FilesWithAByteOrderMarkAreReadAndAppendedInTheirEncoding) {
  const std::string utf8 = "\xEF\xBB\xBF", le = "\xFF\xFE", be = "\xFE\xFF";
  const struct {
    const char* name;
    std::string before;
    Lines lines;
    std::string appended;  // the bytes AppendHistory(L"新/😀") adds
    Lines reread = {};     // when not the lines and the new one
  } cases[] = {
      {"utf-8",
       utf8 + "http://a/bom\r\n\xe4\xb8\xad\xe6\x96\x87\r\n",
       {L"http://a/bom", L"中文"},
       "\xe6\x96\xb0/\xf0\x9f\x98\x80\r\n"},
      {"utf-8, a mark further on is text",
       utf8 + "a\r\n" + utf8 + "b\r\n",
       {L"a", L"\uFEFFb"},
       "\xe6\x96\xb0/\xf0\x9f\x98\x80\r\n"},
      {"utf-8, the mark alone", utf8, {}, "\xe6\x96\xb0/\xf0\x9f\x98\x80\r\n"},
      {"utf-16 le",
       le + std::string("a\0\r\0\n\0\x2d\x4e\x87\x65", 10),
       {L"a", L"中文"},
       std::string("\r\0\n\0\xb0\x65/\0\x3d\xd8\x00\xde\r\0\n\0", 16)},
      {"utf-16 be",
       be + std::string("\0a\0\n\x4e\x2d\x65\x87", 8),
       {L"a", L"中文"},
       std::string("\0\r\0\n\x65\xb0\0/\xd8\x3d\xde\x00\0\r\0\n", 16)},
      {"utf-16 le, the mark alone", le, {}, std::string("\xb0\x65/\0\x3d\xd8\x00\xde\r\0\n\0", 12)},
      // A zero byte realigns the units; the cut character becomes "b".
      {"utf-16 le, cut mid-character",
       le + std::string("a\0b", 3),
       {L"a\uFFFD"},
       std::string("\0\r\0\n\0\xb0\x65/\0\x3d\xd8\x00\xde\r\0\n\0", 17),
       {L"ab", L"新/😀"}},
  };
  for (const char* locale : {"C.UTF-8", "zh_CN.GBK"}) {
    if (!LocaleAvailable(locale)) continue;
    ScopedLocale user(locale);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.name);
      WriteBytes(Path(), c.before);
      EXPECT_EQ(Load(), c.lines);
      AppendHistory(fs, Path(), L"新/😀");
      EXPECT_EQ(ReadBytes(Path()), c.before + c.appended);
      Lines after = c.lines;
      after.push_back(L"新/😀");
      EXPECT_EQ(Load(), c.reread.empty() ? after : c.reread);
    }
  }
}

// What the code page can't hold is written as the UTF-8 percent-escapes an
// address carries it in, never as "?" or a look-alike, so the line opens the
// same page after a restart; a local path gets its file:// URL instead.
TEST_F(HistoryTest, CharactersTheCodePageCannotHoldAreWrittenSoTheLineOpensTheSamePage) {
  const struct {
    const char* locale;
    const wchar_t* typed;
    std::string written;
    const wchar_t* read_back;
  } cases[] = {
      {"zh_CN.GBK", L"http://h/简体繁體😀𠀀€",
       "http://h/\xbc\xf2\xcc\xe5\xb7\xb1\xf3\x77%F0%9F%98%80%F0%A0%80%80\x80\r\n",
       L"http://h/简体繁體%F0%9F%98%80%F0%A0%80%80€"},
      // Look-alikes: "Ā" is not "ā", "À" is not "à"; "à" itself is in GBK.
      {"zh_CN.GBK", L"http://h/ĀÀà", "http://h/%C4%80%C3%80\xa8\xa4\r\n",
       L"http://h/%C4%80%C3%80à"},
      {"zh_CN.GBK", L"/tmp/我😀 #1.html", "file:///tmp/%E6%88%91%F0%9F%98%80%20%231.html\r\n",
       L"file:///tmp/%E6%88%91%F0%9F%98%80%20%231.html"},
      {"zh_CN.GBK", L"C:\\dir\\😀.html", "file:///C:/dir/%F0%9F%98%80.html\r\n",
       L"file:///C:/dir/%F0%9F%98%80.html"},
      {"zh_CN.GBK", L" /tmp/😀", "file:///tmp/%F0%9F%98%80\r\n", L"file:///tmp/%F0%9F%98%80"},
      // A path the code page holds is kept as typed.
      {"zh_CN.GBK", L"/tmp/我.html", "/tmp/\xce\xd2.html\r\n", L"/tmp/我.html"},
      {"zh_TW.BIG5", L"http://h/简繁é", "http://h/%E7%AE%80\xc1\x63%C3%A9\r\n",
       L"http://h/%E7%AE%80繁%C3%A9"},
      {"ja_JP.SJIS", L"http://h/ü", "http://h/%C3%BC\r\n", L"http://h/%C3%BC"},
      // The plain C and POSIX locales read and write UTF-8.
      {"C", L"http://h/新的😀", "http://h/\xe6\x96\xb0\xe7\x9a\x84\xf0\x9f\x98\x80\r\n",
       L"http://h/新的😀"},
      {"POSIX", L"http://h/新", "http://h/\xe6\x96\xb0\r\n", L"http://h/新"},
  };
  int tried = 0;
  for (const auto& c : cases) {
#ifdef _WIN32
    if (std::string(c.locale) == "C" || std::string(c.locale) == "POSIX") continue;
#endif
    if (!LocaleAvailable(c.locale)) continue;
    ++tried;
    SCOPED_TRACE(std::string(c.locale) + ": " + ToUtf8(c.typed));
    ScopedLocale user(c.locale);
    WriteBytes(Path(), "");
    AppendHistory(fs, Path(), c.typed);
    EXPECT_EQ(ReadBytes(Path()), c.written);
    EXPECT_EQ(Load(), Lines{c.read_back});
  }
  EXPECT_GT(tried, 0) << "no code page of the table here";
}

// Each byte the code page can't read is one U+FFFD, and the byte after it is
// read afresh: the space after a stray lead byte stays.
TEST_F(HistoryTest, BadBytesInTheCodePageShowAndKeepWhatFollows) {
  if (!LocaleAvailable("zh_CN.GBK")) GTEST_SKIP() << "zh_CN.GBK not generated (localedef)";
  ScopedLocale gbk("zh_CN.GBK");
  WriteBytes(Path(), std::string("\x81 a\xff\r\n\xd6\xd0\x81\r\nx\0y\r\n", 16));
  EXPECT_EQ(Load(), (Lines{L"\uFFFD a\uFFFD", L"中\uFFFD", L"x\uFFFDy"}));
}

TEST_F(HistoryTest, PlainCLocaleReadsUtf8History) {
#ifdef _WIN32
  GTEST_SKIP() << "the ANSI code page can't be set from a test";
#endif
  WriteBytes(Path(), "http://127.0.0.1/\xe6\x96\xb0\xe7\x9a\x84\r\nplain\r\n");
  ScopedLocale c("C");
  EXPECT_EQ(Load(), (Lines{L"http://127.0.0.1/新的", L"plain"}));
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

// The reason is that of the errno given, whatever the system's last failure
// was: a failure of the C runtime's own (too many open files, a short write)
// leaves the system's error from an earlier call.
TEST_F(HistoryTest, TheReasonIsTheFailedCallsOwn) {
  const auto after_failing_on = [](const std::filesystem::path& path, int error) {
    std::error_code failed;
    (void)std::filesystem::file_size(path, failed);
    EXPECT_TRUE(failed);
    return SystemErrorText(error);
  };
  std::wstring emfile;
  for (int error : {EACCES, ENOENT, EMFILE, ENOSPC, EIO}) {
    SCOPED_TRACE(error);
    const std::wstring text = after_failing_on(Path(), error);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(after_failing_on(dir.path() / "no folder" / "url.txt", error), text);
    if (error == EMFILE) emfile = text;
  }
  EXPECT_NE(emfile, SystemErrorText(ENOENT));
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

// Under Wine the ANSI code page follows the locale a run asks for; such a run
// checks it got it, so that its table rows are not skipped unseen.
TEST(CodePageOfThisRun, IsTheOneAskedFor) {
#ifdef _WIN32
  const char* asked = std::getenv("QUILL_EXPECT_ACP");
  if (asked == nullptr) GTEST_SKIP() << "no code page asked for";
  EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(asked)));
#else
  GTEST_SKIP() << "the ANSI code page is Windows'";
#endif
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
