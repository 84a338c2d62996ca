// The failure report as the user sees it: its box, its button, its language;
// and made for a failure in a callback that the engine calls from C.
#include <chrono>
#include <memory>
#include <new>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "app/failure.h"
#include "app/web_engine.h"
#include "gui_support.h"
#include "http_server.h"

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

// The engine calls the pane's callbacks from C, through which no exception
// can pass: one thrown there is reported, not a crash.
TEST(FailureReport, IsMadeForAFailureInACallbackFromTheEngine) {
  testing::HttpServer server;
  ReadMessageBox box;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "callback", wxDefaultPosition, wxSize(300, 200));
  WebPane::Events events;
  events.load_answered = [] { throw std::bad_alloc(); };
  auto pane = std::make_unique<WebPane>(frame, wxDefaultPosition, wxSize(300, 200), events);
  frame->Show();
  pane->Load(wxString(server.Url()).ToStdWstring());
  EXPECT_TRUE(testing::PumpUntil([&] { return box.shown > 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(box.shown, 1);
  EXPECT_EQ(box.message, L"Quillmere 出错，程序将退出：\n内存不足。");
  EXPECT_TRUE(FailureReported());
  pane.reset();
  frame->Destroy();
}

}  // namespace
}  // namespace quill
