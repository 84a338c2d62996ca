// Start-up and the fixed size, through the fake window.
#include "app/startup.h"

#include <gtest/gtest.h>

#include "fake_form.h"
#include "test_support.h"

namespace quill {
namespace {

using testing::FakeForm;
using testing::TempDir;
using testing::WriteBytes;

TEST(Load, FillsTheListShowsTheTextAndGoesIdle) {
  TempDir dir;
  FakeForm form;
  form.vars.HistoryPath = dir.path() / "url.txt";
  WriteBytes(form.vars.HistoryPath, "http://c/\r\nhttp://a/\r\nhttp://b/");
  form.width = 7545.4;
  form.height = 6002.5;
  Load(form, form.vars);
  EXPECT_EQ(form.list, (std::vector<std::wstring>{L"http://c/", L"http://a/", L"http://b/"}));
  EXPECT_EQ(form.combo_text, L"about:blank");
  EXPECT_EQ(form.navigations, std::vector<std::wstring>{L"about:blank"});
  EXPECT_FALSE(form.timer().enabled());
  EXPECT_FALSE(form.cancel_enabled);
  EXPECT_TRUE(form.ok_enabled);
  EXPECT_EQ(form.label3, L"");
  EXPECT_EQ(form.text1, L"10");
  EXPECT_EQ(form.changes, 0);  // "10" isn't checked until it changes
  EXPECT_EQ(form.vars.SavedWidth, 7545);
  EXPECT_EQ(form.vars.SavedHeight, 6002);  // the half goes to even
}

TEST(Load, FailureLeavesNothingHalfDone) {
  TempDir dir;
  FakeForm form;
  form.vars.HistoryPath = dir.path() / "missing-folder" / "url.txt";
  EXPECT_THROW(Load(form, form.vars), FileError);
  EXPECT_TRUE(form.navigations.empty());
  EXPECT_EQ(form.vars.SavedWidth, 0);
}

TEST(KeepSize, HeightThenWidthAndFailuresAreSkipped) {
  FakeForm form;
  form.vars.SavedWidth = 7545;
  form.vars.SavedHeight = 6000;
  form.width = 9000;
  form.height = 100;
  KeepSize(form, form.vars);
  EXPECT_EQ(form.size_calls, L"HW");
  EXPECT_EQ(form.width, 7545);
  EXPECT_EQ(form.height, 6000);

  form.refuse_size = true;  // minimized: the window system refuses both
  form.size_calls.clear();
  EXPECT_NO_THROW(KeepSize(form, form.vars));
  EXPECT_EQ(form.size_calls, L"HW");
}

TEST(KeepSize, DoesNothingBeforeStartUpTookTheSize) {
  FakeForm form;
  form.width = 300;
  KeepSize(form, form.vars);
  EXPECT_EQ(form.size_calls, L"");
  EXPECT_EQ(form.width, 300);
}

}  // namespace
}  // namespace quill
