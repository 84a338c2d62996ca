// The real window at start-up: its controls, their places and states, the
// pane at about:blank, and the size held fixed.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/vlbox.h>

#include "app/form1.h"
#include "app/twips.h"
#include "convert/convert.h"
#include "gui_support.h"
#include "live_form.h"
#include "refresh/refresh.h"
#include "tests/test_support.h"

// After wx: GTK and X headers define names that clash with it.
#include <gtk/gtk.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::PumpUntil;
using testing::TempDir;
using testing::WriteBytes;

class WindowTest : public testing::LiveForm {
 protected:
  void BeforeStart() override {
    WriteBytes(dir.path() / "url.txt", "http://one.example/\r\nhttp://two.example/\r\nthree");
  }
  int Px(double twips) const { return TwipsToPixels(twips, form->DotsPerInch()); }
};

TEST_F(WindowTest, ControlsStartInTheirDesignedState) {
  EXPECT_EQ(form->GetTitle(), "Quillmere");
  ASSERT_EQ(form->Combo1()->GetCount(), 3u);
  EXPECT_EQ(form->Combo1()->GetString(0), "http://one.example/");
  EXPECT_EQ(form->Combo1()->GetString(1), "http://two.example/");
  EXPECT_EQ(form->Combo1()->GetString(2), "three");
  EXPECT_EQ(form->Combo1()->GetValue(), "about:blank");
  EXPECT_EQ(form->Text1()->GetValue(), "10");
  EXPECT_TRUE(form->CmdOK()->IsEnabled());
  EXPECT_FALSE(form->CmdCancel()->IsEnabled());
  EXPECT_EQ(form->CmdOK()->GetLabel(), L"确定");
  EXPECT_EQ(form->CmdCancel()->GetLabel(), L"取消");
  EXPECT_EQ(form->Label3()->GetLabel(), "");
  EXPECT_FALSE(form->Timer1().enabled());
  EXPECT_EQ(form->GetDefaultItem(), nullptr);  // Enter clicks no button
  EXPECT_TRUE(PumpUntil([&] {
    return form->WebBrowser1()->Address() == "about:blank" && !form->WebBrowser1()->Busy();
  }));
  EXPECT_EQ(form->Label3()->GetForegroundColour(), wxColour(255, 0, 0));
  EXPECT_FALSE(form->HasFlag(wxMAXIMIZE_BOX));
  EXPECT_TRUE(form->HasFlag(wxMINIMIZE_BOX));
  EXPECT_TRUE(form->GetIcons().GetIconCount() == 2);
}

TEST_F(WindowTest, ControlsStandAtTheirPlacesInTabOrder) {
  EXPECT_EQ(form->GetClientSize(), wxSize(Px(7365), Px(5565)));
  struct Place {
    wxWindow* control;
    int left, top, width, height;  // twips; width/height 0 when sized to text
  };
  wxPanel* panel = dynamic_cast<wxPanel*>(form->Combo1()->GetParent());
  ASSERT_NE(panel, nullptr);
  const auto& children = panel->GetChildren();
  std::vector<wxWindow*> order(children.begin(), children.end());
  ASSERT_EQ(order.size(), 8u);
  const Place places[] = {
      {form->WebBrowser1()->Window(), 240, 120, 6975, 4455},
      {form->Combo1(), 1080, 4800, 6135, 300},
      {form->Text1(), 1560, 5265, 735, 270},
      {form->CmdOK(), 4680, 5160, 1095, 375},
      {form->CmdCancel(), 6120, 5160, 1095, 375},
      {order[5], 210, 5280, 0, 0},
      {order[6], 120, 4800, 735, 255},
      {form->Label3(), 2400, 5280, 0, 0},
  };
  for (size_t i = 0; i < 8; ++i) {
    const Place& p = places[i];
    EXPECT_EQ(order[i], p.control) << "tab position " << i;
    const wxRect r = p.control->GetRect();
    EXPECT_EQ(r.GetPosition(), wxPoint(Px(p.left), Px(p.top))) << "tab position " << i;
    if (p.control == order[6]) {
      // The caption's row grows to its line of text where that is taller.
      EXPECT_EQ(r.width, Px(p.width));
      EXPECT_GE(r.height, Px(p.height));
      EXPECT_GE(r.height, p.control->GetTextExtent(p.control->GetLabel()).y);
    } else if (p.width != 0) {
      EXPECT_EQ(r.GetSize(), wxSize(Px(p.width), Px(p.height))) << "tab position " << i;
    }
  }
  EXPECT_EQ(order[5]->GetLabel(), L"刷新时间间隔：");
  EXPECT_EQ(order[6]->GetLabel(), L"地址：");
  // Labels sized to their text grow rightwards from a fixed left edge.
  form->SetLabel3Caption(L"输入有误，请重新输入。");
  EXPECT_EQ(form->Label3()->GetPosition().x, Px(2400));
  EXPECT_GT(form->Label3()->GetSize().x, Px(1500));
  // And ends clear of 确定 (the AT-SPI layout check measures the text itself).
  EXPECT_LE(form->Label3()->GetRect().GetRight(), form->CmdOK()->GetPosition().x);
  form->SetLabel3Caption(L"");
  EXPECT_EQ(form->Label3()->GetPosition().x, Px(2400));
  testing::SaveScreenshot(form, "window-at-start");
}

// A desktop whose font is larger than GTK's own (GNOME's Cantarell 11, or a
// user's choice): the captions are drawn at the window's 9 points all the
// same, each sized to its text there, so none runs into the box beside it.
class LargeDesktopFontTest : public WindowTest {
 protected:
  void BeforeStart() override {
    WindowTest::BeforeStart();
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &desktop_font_, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-font-name", "Sans 14", nullptr);
  }
  void TearDown() override {
    WindowTest::TearDown();
    g_object_set(gtk_settings_get_default(), "gtk-font-name", desktop_font_, nullptr);
    g_free(desktop_font_);
  }
  gchar* desktop_font_ = nullptr;
};

TEST_F(LargeDesktopFontTest, CaptionsAreSizedToTheirTextAndClearOfTheirBoxes) {
  wxPanel* panel = dynamic_cast<wxPanel*>(form->Combo1()->GetParent());
  ASSERT_NE(panel, nullptr);
  std::vector<wxWindow*> order(panel->GetChildren().begin(), panel->GetChildren().end());
  ASSERT_EQ(order.size(), 8u);
  form->SetLabel3Caption(L"输入有误，请重新输入。");
  const struct {
    const char* name;
    wxWindow* label;
    wxWindow* next;  // what its text must end before
    bool fitted;     // sized to its text, rather than given a width
  } captions[] = {{"Label1", order[5], form->Text1(), true},
                  {"Label2", order[6], form->Combo1(), false},
                  {"Label3", form->Label3(), form->CmdOK(), true}};
  for (const auto& c : captions) {
    SCOPED_TRACE(c.name);
    const wxRect r = c.label->GetRect();
    const int text = c.label->GetTextExtent(c.label->GetLabel()).x;
    EXPECT_LE(text, r.width);
    if (c.fitted) {
      EXPECT_LE(r.width, text + 4) << "wider than its text";
    }
    // Centred or left, the text ends within the label.
    EXPECT_LE(r.GetRight(), c.next->GetPosition().x);
  }
  EXPECT_EQ(order[5]->GetFont().GetPointSize(), 9);
}

// The window's size as the X server has it, from outside the program.
wxSize XServerSize(unsigned long xid) { return testing::XWindowGeometry(xid).GetSize(); }

TEST_F(WindowTest, ResizeFromOutsideTheToolkitSpringsBack) {
  const unsigned long xid = testing::NativeWindowId(form);
  const wxSize start = XServerSize(xid);
  for (const char* size : {"800 600", "300 200", "800 200"}) {
    SCOPED_TRACE(size);
    const std::string w = std::string(size).substr(0, std::string(size).find(' '));
    const std::string h = std::string(size).substr(std::string(size).find(' ') + 1);
    testing::Capture({"xdotool", "windowsize", std::to_string(xid), w, h});
    EXPECT_TRUE(PumpUntil([&] { return XServerSize(xid) == start; }, 3s))
        << XServerSize(xid).x << "x" << XServerSize(xid).y;
  }
}

TEST_F(WindowTest, ResizeRequestsLeaveTheSizeUnchanged) {
  const wxSize start = form->GetSize();
  EXPECT_EQ(form->Variables().SavedWidth,
            RoundToInt32(PixelsToTwips(start.x, form->DotsPerInch())));
  form->SetSize(start.x + 200, start.y + 150);
  testing::Pump(300ms);
  EXPECT_EQ(form->GetSize(), start);
  form->SetSize(20, 20);
  testing::Pump(300ms);
  EXPECT_EQ(form->GetSize(), start);
  // The window manager is told too.
  EXPECT_EQ(form->GetMinSize(), start);
  EXPECT_EQ(form->GetMaxSize(), start);
  form->Iconize(true);
  testing::Pump(200ms);
  form->Iconize(false);
  testing::Pump(300ms);
  EXPECT_EQ(form->GetSize(), start);
}

// What the screen shows in a rectangle of the window's client area.
wxImage Grab(wxWindow* window, const wxRect& client_rect) {
  window->Refresh();
  window->Update();
  testing::Pump(300ms);
  const wxPoint origin = window->ClientToScreen(client_rect.GetPosition());
  wxBitmap bitmap(client_rect.width, client_rect.height);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, client_rect.width, client_rect.height, &screen, origin.x, origin.y);
  }
  return bitmap.ConvertToImage();
}

wxColour MostCommonColour(const wxImage& image) {
  std::map<unsigned long, int> counts;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      ++counts[(image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y)];
    }
  }
  auto most = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it->second > most->second) most = it;
  }
  return wxColour((most->first >> 16) & 0xFF, (most->first >> 8) & 0xFF, most->first & 0xFF);
}

TEST_F(WindowTest, StatusLineShowsOnTheWindowsOwnBackground) {
  wxWindow* panel = form->Label3()->GetParent();
  // Open window background, in the row's gap between Text1 and the status line.
  const wxPoint label = form->Label3()->GetPosition();
  const wxColour window =
      MostCommonColour(Grab(panel, wxRect(Px(2400), label.y, Px(400), Px(180))));
  for (const wchar_t* caption : {L"输入有误，请重新输入。", L""}) {
    form->SetLabel3Caption(caption);
    const wxRect r = form->Label3()->GetRect();
    ASSERT_GT(r.width, 0);
    EXPECT_EQ(MostCommonColour(Grab(panel, r)).GetAsString(wxC2S_HTML_SYNTAX).ToStdString(),
              window.GetAsString(wxC2S_HTML_SYNTAX).ToStdString())
        << "caption \"" << wxString(caption) << "\"";
  }
}

// A click that comes before the toolkit's edit notification has been handled
// still meets the interval check first.
TEST_F(WindowTest, ClickRightAfterAnEditIsCheckedFirst) {
  const struct {
    const char* typed;
    bool starts;
    int interval;
  } cases[] = {{"1x", false, 0}, {"99", false, 0}, {"12", true, 12000}};
  auto click = [](wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form->SetText1Text(L"10");
    ASSERT_TRUE(form->CmdOK()->IsEnabled());
    form->Text1()->SetValue(c.typed);  // as the toolkit reports an edit
    click(form->CmdOK());
    EXPECT_EQ(form->Timer1().enabled(), c.starts);
    if (c.starts) {
      EXPECT_EQ(form->Timer1().interval(), c.interval);
      EXPECT_EQ(form->Label3()->GetLabel(), "");
      click(form->CmdCancel());
    } else {
      EXPECT_EQ(form->Text1()->GetValue(), "");
      EXPECT_EQ(form->Label3()->GetLabel(), kBadIntervalMessage);
      EXPECT_FALSE(form->CmdOK()->IsEnabled());
    }
    testing::Pump(100ms);
  }
}

// A line copied from a spreadsheet or a terminal ends in a line end; a
// one-line box keeps its first line.
TEST_F(WindowTest, PastingALineWithItsLineEndKeepsTheLine) {
  const struct {
    wxWindow* box;
    const char* pasted;
    const char* kept;
  } cases[] = {
      {form->Text1(), "5\n", "5"},
      {form->Text1(), "12\r\nmore", "12"},
      {form->Combo1(), "http://pasted.example/\n", "http://pasted.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(c.pasted));
    wxTheClipboard->Close();
    testing::ClickOn(c.box);
    testing::PressKey("ctrl+a");
    testing::PressKey("ctrl+v");
    auto* entry = dynamic_cast<wxTextEntry*>(c.box);
    EXPECT_TRUE(PumpUntil([&] { return entry->GetValue() == c.kept; }, 3s)) << entry->GetValue();
  }
  // The interval passed its check.
  EXPECT_EQ(form->Label3()->GetLabel(), "");
  EXPECT_TRUE(form->CmdOK()->IsEnabled());
}

// Which of the window's controls has the keyboard focus, by name, as GTK
// has it (wx doesn't track the focus inside the web view).
std::string FocusedControl(Form1* form) {
  const std::pair<wxWindow*, const char*> controls[] = {
      {form->WebBrowser1()->Window(), "WebBrowser1"},
      {form->Combo1(), "Combo1"},
      {form->Text1(), "Text1"},
      {form->CmdOK(), "Cmd_OK"},
      {form->CmdCancel(), "Cmd_Cancel"},
  };
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(form->GetHandle()));
  if (focus == nullptr || !gtk_widget_has_focus(focus)) return "(none)";
  for (const auto& [control, name] : controls) {
    GtkWidget* widget = control->GetHandle();
    if (focus == widget || gtk_widget_is_ancestor(focus, widget)) return name;
  }
  return "(other)";
}

// Space on 确定 starts and disables it, space on 取消 stops and disables that:
// the focus goes to the other button instead of staying on a disabled one.
TEST_F(WindowTest, TheFocusMovesToTheButtonThatUndoesAStartOrAStop) {
  form->SetText1Text(L"0");  // one load, no ticks
  form->CmdOK()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return FocusedControl(form) == "Cmd_OK"; }, 3s));
  testing::PressKey("space");
  ASSERT_TRUE(PumpUntil([&] { return form->CmdCancel()->IsEnabled(); }, 3s));
  EXPECT_TRUE(PumpUntil([&] { return FocusedControl(form) == "Cmd_Cancel"; }, 3s))
      << FocusedControl(form);
  testing::PressKey("space");
  ASSERT_TRUE(PumpUntil([&] { return form->CmdOK()->IsEnabled(); }, 3s));
  EXPECT_TRUE(PumpUntil([&] { return FocusedControl(form) == "Cmd_OK"; }, 3s))
      << FocusedControl(form);
}

TEST_F(WindowTest, TabMovesThroughTheControlsInOrderBothWays) {
  struct Case {
    bool refreshing;  // Cmd_Cancel enabled, Cmd_OK disabled
    const char* key;
    std::vector<std::string> order;
  } cases[] = {
      {false, "Tab", {"Combo1", "Text1", "Cmd_OK", "WebBrowser1", "Combo1", "Text1", "Cmd_OK"}},
      {false, "shift+Tab", {"Cmd_OK", "Text1", "Combo1", "WebBrowser1", "Cmd_OK", "Text1"}},
      {true, "Tab", {"Combo1", "Text1", "Cmd_Cancel", "WebBrowser1", "Combo1"}},
      {true, "shift+Tab", {"Cmd_Cancel", "Text1", "Combo1", "WebBrowser1", "Cmd_Cancel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.refreshing ? ", refreshing" : ", idle"));
    form->EnableCmdOK(!c.refreshing);
    form->EnableCmdCancel(c.refreshing);
    testing::ClickOn(form->WebBrowser1()->Window());
    ASSERT_TRUE(PumpUntil([&] { return FocusedControl(form) == "WebBrowser1"; }, 3s))
        << FocusedControl(form);
    std::vector<std::string> seen;
    for (size_t i = 0; i < c.order.size(); ++i) {
      testing::PressKey(c.key);
      testing::Pump(100ms);
      seen.push_back(FocusedControl(form));
    }
    EXPECT_EQ(seen, c.order);
  }
}

// The drop-down list: only choosing an entry puts it into the address text.
TEST_F(WindowTest, TheListChangesTheTextOnlyWhenAnEntryIsChosen) {
  const struct {
    const char* name;
    std::vector<std::string> keys;  // after typing the address and opening the list
    const char* text;               // the address text afterwards
  } cases[] = {
      {"Enter with nothing highlighted", {"Return"}, "http://typed.example/"},
      {"Escape", {"Escape"}, "http://typed.example/"},
      {"Down then Enter picks the first", {"Down", "Return"}, "http://one.example/"},
      {"Down twice then Enter picks the second", {"Down", "Down", "Return"}, "http://two.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A picked entry first, so a stale highlight would show.
    form->Combo1()->SetSelection(2);
    testing::TypeInto(form->Combo1(), "http://typed.example/");
    testing::PressKey("alt+Down");
    ASSERT_TRUE(PumpUntil([&] { return form->Combo1()->IsPopupShown(); }, 3s));
    for (const auto& key : c.keys) testing::PressKey(key);
    EXPECT_TRUE(PumpUntil([&] { return !form->Combo1()->IsPopupShown(); }, 3s));
    testing::Pump(100ms);
    EXPECT_EQ(form->Combo1()->GetValue(), c.text);
  }
  // A click on an entry picks it.
  testing::TypeInto(form->Combo1(), "http://typed.example/");
  testing::PressKey("F4");
  ASSERT_TRUE(PumpUntil([&] { return form->Combo1()->IsPopupShown(); }, 3s));
  wxVListBoxComboPopup* list =
      dynamic_cast<wxVListBoxComboPopup*>(form->Combo1()->GetPopupControl());
  ASSERT_NE(list, nullptr);
  const wxRect second(0, list->GetLineHeight(0), list->GetClientSize().x, list->GetLineHeight(1));
  const wxPoint at =
      list->ClientToScreen(second.GetPosition() + wxPoint(second.width / 2, second.height / 2));
  testing::Capture(
      {"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
  EXPECT_TRUE(PumpUntil([&] { return !form->Combo1()->IsPopupShown(); }, 3s));
  testing::Pump(100ms);
  EXPECT_EQ(form->Combo1()->GetValue(), "http://two.example/");
}

// With no history, the list is empty: a click into it chooses nothing.
class EmptyHistoryTest : public testing::LiveForm {};

TEST_F(EmptyHistoryTest, AClickIntoTheEmptyListLeavesTheText) {
  testing::TypeInto(form->Combo1(), "http://typed.example/");
  testing::PressKey("alt+Down");
  ASSERT_TRUE(PumpUntil([&] { return form->Combo1()->IsPopupShown(); }, 3s));
  testing::ClickOn(form->Combo1()->GetPopupControl()->GetControl());
  EXPECT_TRUE(PumpUntil([&] { return !form->Combo1()->IsPopupShown(); }, 3s));
  testing::Pump(100ms);
  EXPECT_EQ(form->Combo1()->GetValue(), "http://typed.example/");
}

// A list longer than it shows: Page Down and Page Up move the highlight a
// page at a time, all the way to either end.
class FortyEntriesTest : public testing::LiveForm {
 protected:
  void BeforeStart() override {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "http://e" + std::to_string(i) + ".example/\r\n";
    WriteBytes(dir.path() / "url.txt", lines);
  }
};

TEST_F(FortyEntriesTest, PageDownAndPageUpReachTheEnds) {
  testing::ClickOn(form->Combo1()->GetTextCtrl());
  testing::PressKey("F4");
  ASSERT_TRUE(PumpUntil([&] { return form->Combo1()->IsPopupShown(); }, 3s));
  auto* list = dynamic_cast<wxVListBox*>(form->Combo1()->GetPopupControl()->GetControl());
  ASSERT_NE(list, nullptr);
  for (const char* key : {"Next", "Prior"}) {
    SCOPED_TRACE(key);
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
      testing::PressKey(key);
      testing::Pump(50ms);
      seen.push_back(list->GetSelection());
    }
    const int end = std::string(key) == "Next" ? 39 : 0;
    ASSERT_EQ(seen.back(), end) << ::testing::PrintToString(seen);
    // Each press moved on until the end, and more than one entry at a time.
    for (size_t i = 1; i < seen.size() && seen[i - 1] != end; ++i) {
      EXPECT_GT(std::abs(seen[i] - seen[i - 1]), 1) << ::testing::PrintToString(seen);
    }
  }
  testing::PressKey("Escape");
}

}  // namespace
}  // namespace quill
