// Start, Tick, Stop and the interval check, driven through a fake window as
// sequences of user actions with the state expected after each one.
#include "refresh/refresh.h"

#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "fake_form.h"
#include "history/codepage.h"
#include "test_support.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::FakeForm;
using testing::ReadBytes;
using testing::TempDir;

const std::wstring kBad = kBadIntervalMessage;

struct State {
  std::wstring text1;
  std::wstring label3;
  bool ok;
  bool cancel;
  bool timer;
  int interval;
  int navigations;
  std::wstring last_navigation;

  bool operator==(const State& o) const {
    return text1 == o.text1 && label3 == o.label3 && ok == o.ok && cancel == o.cancel &&
           timer == o.timer && interval == o.interval && navigations == o.navigations &&
           last_navigation == o.last_navigation;
  }
};

std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << "{text1=\"" << ToUtf8(s.text1) << "\" label3=\"" << ToUtf8(s.label3)
             << "\" ok=" << s.ok << " cancel=" << s.cancel << " timer=" << s.timer
             << " interval=" << s.interval << " navigations=" << s.navigations << " last=\""
             << ToUtf8(s.last_navigation) << "\"}";
}

State Observe(const FakeForm& form) {
  return {form.text1,
          form.label3,
          form.ok_enabled,
          form.cancel_enabled,
          form.timer().enabled(),
          form.timer().interval(),
          static_cast<int>(form.navigations.size()),
          form.navigations.empty() ? L"" : form.navigations.back()};
}

struct Step {
  const char* what;
  std::function<void(FakeForm&)> act;
  State expected;
};

// The window as start-up leaves it: idle, Cmd_Cancel and Timer1 disabled.
class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.vars.HistoryPath = dir.path() / "url.txt";
    form.EnableTimer1(false);
    form.EnableCmdCancel(false);
    form.navigations.push_back(L"about:blank");
  }
  void Run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      step.act(form);
      EXPECT_EQ(Observe(form), step.expected) << "after: " << step.what;
    }
  }
  std::string History() { return ReadBytes(form.vars.HistoryPath); }

  TempDir dir;
  FakeForm form;
};

auto Type(std::wstring text) {
  return [text](FakeForm& f) { f.Type(text); };
}
auto Ok() {
  return [](FakeForm& f) { f.ClickOK(); };
}
auto Cancel() {
  return [](FakeForm& f) { f.ClickCancel(); };
}
auto Wait(SteadyClock::duration d) {
  return [d](FakeForm& f) { f.clock().Advance(d); };
}
auto Address(std::wstring text) {
  return [text](FakeForm& f) { f.combo_text = text; };
}

const std::wstring kA = L"http://a.example/";

TEST_F(RefreshTest, StartTickStop) {
  Run({
      {"address typed", Address(kA), {L"10", L"", true, false, false, 0, 1, L"about:blank"}},
      {"start", Ok(), {L"10", L"", false, true, true, 10000, 2, kA}},
      {"9.999 s", Wait(9999ms), {L"10", L"", false, true, true, 10000, 2, kA}},
      {"first tick", Wait(1ms), {L"10", L"刷新次数:1", false, true, true, 10000, 3, kA}},
      {"second tick", Wait(10s), {L"10", L"刷新次数:2", false, true, true, 10000, 4, kA}},
      {"stop", Cancel(), {L"10", L"", true, false, false, 10000, 4, kA}},
      {"nothing after stop", Wait(60s), {L"10", L"", true, false, false, 10000, 4, kA}},
      {"start again", Ok(), {L"10", L"", false, true, true, 10000, 5, kA}},
      {"count starts over", Wait(10s), {L"10", L"刷新次数:1", false, true, true, 10000, 6, kA}},
  });
  EXPECT_EQ(form.list, std::vector<std::wstring>{kA});
}

TEST_F(RefreshTest, BadTextIsWipedThroughANestedChange) {
  Run({{"abc", Type(L"abc"), {L"", kBad, false, false, false, 0, 1, L"about:blank"}}});
  // The typed change, then the nested one that emptied the box; no third.
  EXPECT_EQ(form.changes, 2);
}

TEST_F(RefreshTest, IntervalChecksKeystrokeByKeystroke) {
  Run({
      {"7", Type(L"7"), {L"7", L"", true, false, false, 0, 1, L"about:blank"}},
      {"70", Type(L"70"), {L"", kBad, false, false, false, 0, 1, L"about:blank"}},
      {"empty box stays bad", Type(L""), {L"", kBad, false, false, false, 0, 1, L"about:blank"}},
      {"-", Type(L"-"), {L"", kBad, false, false, false, 0, 1, L"about:blank"}},
      {".", Type(L"."), {L"", kBad, false, false, false, 0, 1, L"about:blank"}},
      {"6", Type(L"6"), {L"6", L"", true, false, false, 0, 1, L"about:blank"}},
      {".6 by a point before digits",
       Type(L".6"),
       {L".6", L"", true, false, false, 0, 1, L"about:blank"}},
      {"1a", Type(L"1a"), {L"", kBad, false, false, false, 0, 1, L"about:blank"}},
      {" 12 ", Type(L" 12 "), {L" 12 ", L"", true, false, false, 0, 1, L"about:blank"}},
  });
}

struct IntervalCase {
  const wchar_t* text;
  bool passes;
  int interval;  // after Start, when it passes
};

TEST_F(RefreshTest, IntervalTexts) {
  const IntervalCase cases[] = {
      {L"10", true, 10000}, {L"2.5", true, 2500},   {L"0.0005", true, 0},
      {L"0", true, 0},      {L"65", true, 65000},   {L"64.99", true, 64990},
      {L"65.5", false, 0},  {L"66", false, 0},      {L"100", false, 0},
      {L"-5", true, 0},     {L" 12 ", true, 12000}, {L"-99999999999", true, 0},
  };
  for (const auto& c : cases) {
    FakeForm f;
    f.vars.HistoryPath = dir.path() / "url.txt";
    f.EnableTimer1(false);
    f.EnableCmdCancel(false);
    f.Type(c.text);
    EXPECT_EQ(f.ok_enabled, c.passes) << ToUtf8(c.text);
    EXPECT_EQ(f.text1, c.passes ? c.text : L"") << ToUtf8(c.text);
    EXPECT_EQ(f.label3, c.passes ? L"" : kBad) << ToUtf8(c.text);
    if (!c.passes) continue;
    f.ClickOK();
    EXPECT_EQ(f.timer().interval(), c.interval) << ToUtf8(c.text);
    f.clock().Advance(200s);
    // An interval of 0 loads the page once at Start and never ticks.
    if (c.interval == 0) {
      EXPECT_EQ(f.navigations.size(), 1u) << ToUtf8(c.text);
      EXPECT_EQ(f.vars.RefreshCount, 0) << ToUtf8(c.text);
    } else {
      EXPECT_EQ(f.vars.RefreshCount, 200000 / c.interval) << ToUtf8(c.text);
    }
  }
}

// The check and the timer read the number alike: what passes as 1,5 under a
// decimal comma reloads every 1.5 s, and 65,5 is above the limit.
TEST_F(RefreshTest, IntervalTextsUnderADecimalComma) {
  const IntervalCase cases[] = {
      {L"1,5", true, 1500}, {L"0,5", true, 500}, {L"65", true, 65000},
      {L"65,5", false, 0},  {L"1.5", false, 0},  {L" 12,25 ", true, 12250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    FakeForm f(L',');
    f.vars.HistoryPath = dir.path() / "url.txt";
    f.EnableTimer1(false);
    f.EnableCmdCancel(false);
    f.Type(c.text);
    EXPECT_EQ(f.ok_enabled, c.passes);
    if (!c.passes) continue;
    f.ClickOK();
    EXPECT_EQ(f.timer().interval(), c.interval);
    f.clock().Advance(30s);
    EXPECT_EQ(f.vars.RefreshCount, 30000 / c.interval);
  }
}

TEST_F(RefreshTest, EmptyIntervalReachesStartThroughStop) {
  Run({
      {"start", Ok(), {L"10", L"", false, true, true, 10000, 2, L"about:blank"}},
      {"bad edit while refreshing",
       Type(L"x"),
       {L"", kBad, false, true, true, 10000, 2, L"about:blank"}},
      {"tick replaces the message",
       Wait(10s),
       {L"", L"刷新次数:1", false, true, true, 10000, 3, L"about:blank"}},
      {"stop enables OK even so",
       Cancel(),
       {L"", L"", true, false, false, 10000, 3, L"about:blank"}},
      {"start with an empty box", Ok(), {L"", L"", false, true, true, 0, 4, L"about:blank"}},
      {"no tick follows", Wait(60s), {L"", L"", false, true, true, 0, 4, L"about:blank"}},
  });
}

TEST_F(RefreshTest, EditsWhileRefreshing) {
  const std::wstring kB = L"http://b.example/";
  Run({
      {"address", Address(kA), {L"10", L"", true, false, false, 0, 1, L"about:blank"}},
      {"start", Ok(), {L"10", L"", false, true, true, 10000, 2, kA}},
      {"tick", Wait(10s), {L"10", L"刷新次数:1", false, true, true, 10000, 3, kA}},
      {"good edit enables OK, clears count",
       Type(L"5"),
       {L"5", L"", true, true, true, 10000, 3, kA}},
      {"old interval holds", Wait(5s), {L"5", L"", true, true, true, 10000, 3, kA}},
      {"tick at old cadence", Wait(5s), {L"5", L"刷新次数:2", true, true, true, 10000, 4, kA}},
      {"address edited", Address(kB), {L"5", L"刷新次数:2", true, true, true, 10000, 4, kA}},
      {"next tick loads the edit",
       Wait(10s),
       {L"5", L"刷新次数:3", true, true, true, 10000, 5, kB}},
      {"start again: new interval from now",
       Wait(3s),
       {L"5", L"刷新次数:3", true, true, true, 10000, 5, kB}},
      {"start", Ok(), {L"5", L"刷新次数:3", false, true, true, 5000, 6, kB}},
      {"count goes on", Wait(5s), {L"5", L"刷新次数:4", false, true, true, 5000, 7, kB}},
  });
  // kB was recorded only by the second Start.
  EXPECT_EQ(form.list, (std::vector<std::wstring>{kA, kB}));
  EXPECT_EQ(History(), "http://a.example/\r\nhttp://b.example/\r\n");
}

TEST_F(RefreshTest, RecordingAddresses) {
  auto start_with = [this](const std::wstring& address) {
    form.combo_text = address;
    form.ClickOK();
    form.ClickCancel();
  };
  start_with(kA);                        // list empty: still written
  start_with(kA);                        // equal entry: nothing
  start_with(L"HTTP://a.example/");      // differs in case: new
  start_with(L"");                       // empty: an empty entry and line
  start_with(L"  http://a.example/");    // nothing is trimmed
  start_with(L"http://c.example/\r\n");  // a pasted line break: one line
  start_with(L"http://c.example/\r\n");  // still equal to its entry
  EXPECT_EQ(form.list,
            (std::vector<std::wstring>{kA, L"HTTP://a.example/", L"", L"  http://a.example/",
                                       L"http://c.example/\r\n"}));
  EXPECT_EQ(History(),
            "http://a.example/\r\nHTTP://a.example/\r\n\r\n  http://a.example/\r\n"
            "http://c.example/\r\n");
  // The browser still gets the address exactly as it stands.
  EXPECT_EQ(form.navigations.back(), L"http://c.example/\r\n");
}

// url.txt is readable by every user of the machine: a password typed in the
// address is kept out of it and out of the list, and serves the loads.
TEST_F(RefreshTest, APasswordInTheAddressIsNeverKept) {
  const struct {
    const wchar_t* typed;
    const wchar_t* kept;
  } cases[] = {
      {L"http://admin:s3cret@router.lan/status", L"http://admin@router.lan/status"},
      {L"https://u:p@[::1]:8443/?q=a:b@c", L"https://u@[::1]:8443/?q=a:b@c"},
      {L"http://u:p:q@h@host/", L"http://u@host/"},  // the user's part ends at the last @
      {L"ftp://:only@h/", L"ftp://@h/"},
      {L"http://admin@router.lan/", L"http://admin@router.lan/"},
      {L"http://host:8080/a@b:c", L"http://host:8080/a@b:c"},  // in the path: no user
      {L"mailto:a:b@c.example", L"mailto:a:b@c.example"},
      {L"http://u:p@h\\x", L"http://u@h\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.typed));
    form.list.clear();
    testing::WriteBytes(form.vars.HistoryPath, "");
    form.combo_text = c.typed;
    form.ClickOK();
    EXPECT_EQ(form.list, std::vector<std::wstring>{c.kept});
    EXPECT_EQ(History(), ToUtf8(c.kept) + "\r\n");
    EXPECT_EQ(form.navigations.back(), c.typed);
    // Started again with the password, it is the same entry.
    form.ClickCancel();
    form.ClickOK();
    EXPECT_EQ(form.list.size(), 1u);
    form.ClickCancel();
  }
}

TEST_F(RefreshTest, CountStopsAtItsLargestValue) {
  form.ClickOK();
  form.vars.RefreshCount = std::numeric_limits<std::int32_t>::max() - 1;
  form.clock().Advance(30s);
  EXPECT_EQ(form.vars.RefreshCount, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(form.label3, L"刷新次数:2147483647");
}

TEST_F(RefreshTest, FailedAppendLeavesTheAddressInTheListAndThrows) {
  form.vars.HistoryPath = dir.path() / "no-such-folder" / "url.txt";
  form.combo_text = kA;
  EXPECT_THROW(form.ClickOK(), FileError);
  EXPECT_EQ(form.list, std::vector<std::wstring>{kA});
  EXPECT_FALSE(form.timer().enabled());
}

}  // namespace
}  // namespace quill
