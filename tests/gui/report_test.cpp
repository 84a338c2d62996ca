// The failure report as the user sees it: its box, its button, its language.
#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "app/failure.h"

namespace quill {
namespace {

// Reads the message box instead of showing it.
class ReadMessageBox : public wxModalDialogHook {
 public:
  ReadMessageBox() { Register(); }
  ~ReadMessageBox() override { Unregister(); }
  int Enter(wxDialog* dialog) override {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
      ok = box->GetOKLabel();
      message = box->GetMessage();
      caption = box->GetTitle();
      ++shown;
    }
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
  wxString ok, message, caption;
  int shown = 0;
};

TEST(FailureReport, MessageBoxIsChineseThroughout) {
  ReadMessageBox box;
  ReportFailure(L"打开文件“/x/url.txt”失败：是一个目录");
  ASSERT_EQ(box.shown, 1);
  EXPECT_EQ(box.ok, L"确定");
  EXPECT_EQ(box.caption, L"Quillmere 错误");
  EXPECT_EQ(box.message, L"Quillmere 出错，程序将退出：\n打开文件“/x/url.txt”失败：是一个目录");
}

}  // namespace
}  // namespace quill
