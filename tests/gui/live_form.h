// A test fixture with the real window, started as the program starts it, with
// its url.txt in a fresh folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "app/form1.h"
#include "gui_support.h"
#include "tests/test_support.h"
#include "timed_form.h"

namespace quill::testing {

class LiveForm : public ::testing::Test {
 protected:
  // Before start-up: a fixture may put a url.txt in place, or make a Form1 of
  // its own kind.
  virtual void BeforeStart() {}
  virtual Form1* Make(const std::filesystem::path& history) { return new Form1(history); }

  void SetUp() override {
    BeforeStart();
    form = Make(dir.path() / "url.txt");
    form->RaiseLoad();
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->IsShownOnScreen(); }));
    Pump(std::chrono::milliseconds(300));
  }
  void TearDown() override {
    // Gone before the next test starts: wx deletes a destroyed window when
    // the loop is next idle.
    form->Destroy();
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds(5)))
        << "the window outlived its test";
  }

  TempDir dir;
  Form1* form = nullptr;
};

// The same, with a window that notes each load it asks of the engine.
class TimedLiveForm : public LiveForm {
 protected:
  Form1* Make(const std::filesystem::path& history) override {
    timed = new TimedForm(history);
    return timed;
  }
  // Types the address and the seconds as a user does and clicks 确定; the
  // loads noted start with Start's own.
  void StartOn(const std::string& address, const std::string& seconds) {
    TypeInto(form->Combo1(), address);
    TypeInto(form->Text1(), seconds);
    timed->calls.clear();
    timed->addresses.clear();
    ClickOn(form->CmdOK());
    ASSERT_TRUE(form->CmdCancel()->IsEnabled());
  }
  // Whether the status line shows the count as it stands. A tick's count is
  // drawn once its page is answered, or 50 ms after the tick, so wait for it.
  bool CountShown() const {
    return form->Label3()->GetLabel() ==
           L"刷新次数:" + std::to_wstring(form->Variables().RefreshCount);
  }

  TimedForm* timed = nullptr;  // the same window as form
};

}  // namespace quill::testing
