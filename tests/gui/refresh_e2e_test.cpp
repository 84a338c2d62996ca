// End to end: the real window, real keyboard and mouse input, and a real HTTP
// server on 127.0.0.1 that counts the page loads.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/form1.h"
#include "gui_support.h"
#include "http_server.h"
#include "live_form.h"
#include "refresh/refresh.h"
#include "tests/test_support.h"
#include "timed_form.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::PumpUntil;
using testing::TempDir;

class RefreshEndToEnd : public testing::TimedLiveForm {
 protected:
  wxString Status() const { return form->Label3()->GetLabel(); }

  HttpServer server;
};

TEST_F(RefreshEndToEnd, ReloadsAtTheIntervalCountsAndStops) {
  testing::TypeInto(form->Combo1(), server.Url());
  ASSERT_EQ(form->Combo1()->GetValue(), server.Url());
  testing::TypeInto(form->Text1(), "0.5");
  ASSERT_EQ(form->Text1()->GetValue(), "0.5");
  EXPECT_EQ(Status(), "");

  timed->calls.clear();
  testing::ClickOn(form->CmdOK());
  EXPECT_FALSE(form->CmdOK()->IsEnabled());
  EXPECT_TRUE(form->CmdCancel()->IsEnabled());
  EXPECT_EQ(form->Timer1().interval(), 500);
  // Start's own load, then five ticks.
  ASSERT_TRUE(PumpUntil([&] { return server.Count() >= 6; }, 15s)) << server.Count();
  // The status line counts the loads after Start's own, one for one.
  const int count = form->Variables().RefreshCount;
  EXPECT_GE(count, 5);
  EXPECT_EQ(static_cast<int>(timed->calls.size()), count + 1);
  EXPECT_TRUE(PumpUntil([&] { return CountShown(); }, 1s)) << Status();

  testing::ClickOn(form->CmdCancel());
  EXPECT_EQ(form->Variables().RefreshCount, 0);
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(form->CmdOK()->IsEnabled());
  EXPECT_FALSE(form->CmdCancel()->IsEnabled());
  const size_t asked = timed->calls.size();
  // Every load asked for reaches the server, and none after Stop.
  EXPECT_TRUE(PumpUntil([&] { return server.Count() == static_cast<int>(asked); }, 3s))
      << server.Count() << " of " << asked;
  testing::Pump(2s);
  EXPECT_EQ(timed->calls.size(), asked) << "loads went on after Stop";
  EXPECT_EQ(server.Count(), static_cast<int>(asked)) << "requests went on after Stop";
  // The page really shows: its title names the request that served it.
  EXPECT_TRUE(PumpUntil(
      [&] { return form->WebBrowser1()->Title() == "page " + std::to_string(asked); }, 3s))
      << form->WebBrowser1()->Title();
}

TEST_F(RefreshEndToEnd, SevenThenZeroIsWiped) {
  testing::TypeInto(form->Text1(), "7");
  EXPECT_EQ(form->Text1()->GetValue(), "7");
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(form->CmdOK()->IsEnabled());
  testing::PressKey("0");
  EXPECT_EQ(form->Text1()->GetValue(), "");
  EXPECT_EQ(Status(), kBadIntervalMessage);
  EXPECT_FALSE(form->CmdOK()->IsEnabled());
  testing::SaveScreenshot(form, "interval-rejected");
  // Enter and Escape click nothing, in either box.
  testing::PressKey("Return");
  testing::PressKey("Escape");
  testing::TypeInto(form->Combo1(), server.Url());
  testing::PressKey("Return");
  testing::PressKey("Escape");
  testing::Pump(300ms);
  EXPECT_EQ(server.Count(), 0);
  EXPECT_FALSE(form->Timer1().enabled());
}

TEST_F(RefreshEndToEnd, NewAddressesGoToUrlTxt) {
  testing::TypeInto(form->Text1(), "0");
  for (const std::string path : {"/a", "/b", "/a"}) {
    testing::TypeInto(form->Combo1(), server.Url(path));
    testing::ClickOn(form->CmdOK());
    ASSERT_TRUE(PumpUntil([&] { return form->CmdCancel()->IsEnabled(); }, 2s));
    testing::ClickOn(form->CmdCancel());
  }
  EXPECT_EQ(testing::ReadBytes(dir.path() / "url.txt"),
            server.Url("/a") + "\r\n" + server.Url("/b") + "\r\n");
  EXPECT_EQ(form->Combo1()->GetCount(), 2u);
  EXPECT_TRUE(PumpUntil([&] { return server.Count("/a") == 2 && server.Count("/b") == 1; }, 5s));
}

}  // namespace
}  // namespace quill
