#include "app/form1.h"

#include <stdexcept>
#include <string>

#include <wx/button.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "app/address_box.h"
#include "app/failure.h"
#include "app/held_caption.h"
#include "app/startup.h"
#include "app/twips.h"
#include "app/web_engine.h"
#include "app/window_system.h"
#include "convert/convert.h"
#include "refresh/refresh.h"
#include "resources/icon.h"

namespace quill {

namespace {

// Client area and control rectangles, in twips from the client area's corner.
constexpr double kClientWidth = 7365, kClientHeight = 5565;
// What assistive technology calls the browser pane while its page has no title.
constexpr wchar_t kPaneName[] = L"网页";
// The size of caption text: 9 points are 180 twips.
constexpr int kTextPoints = 9;
// A tick's count is on screen this soon at the latest, whether or not the
// engine tells that the tick's page has been answered: too soon for a reader
// to see it late, long after a local server normally answers.
constexpr int kCountShownWithinMs = 50;

struct TwipsRect {
  double left, top, width, height;
};
constexpr TwipsRect kWebBrowser1{240, 120, 6975, 4455};
constexpr TwipsRect kCombo1{1080, 4800, 6135, 300};
constexpr TwipsRect kText1{1560, 5265, 735, 270};
constexpr TwipsRect kCmdOK{4680, 5160, 1095, 375};
constexpr TwipsRect kCmdCancel{6120, 5160, 1095, 375};
constexpr TwipsRect kLabel1{210, 5280, 1275, 180};
constexpr TwipsRect kLabel2{120, 4800, 735, 255};
// The status line starts just after the interval box rather than at 2880
// twips, where its longest text, the 11 characters of the bad-interval
// message (1980 twips at 9 points), would run 180 twips under 确定. From 2400
// it ends 300 twips before 确定, at every scale alike.
constexpr TwipsRect kLabel3{2400, 5280, 90, 180};

}  // namespace

Form1::Form1(std::filesystem::path history_path)
    : wxFrame(nullptr, wxID_ANY, "Quillmere", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX) {
  vars_.HistoryPath = std::move(history_path);
  dpi_ = LogicalDotsPerInch(this);
  decimal_separator_ = UserDecimalSeparator();

  wxIconBundle icons;
  icons.AddIcon(wxIcon(kIcon48Xpm));
  icons.AddIcon(wxIcon(kIcon32Xpm));
  SetIcons(icons);

  Timer1_ = std::make_unique<ReloadTimer>(wake_up_, [this] { OnTimer1Tick(); });
  wake_up_.Attach(Timer1_.get());

  BuildControls();
  SetClientSize(Px(kClientWidth), Px(kClientHeight));
  // Start-up reads the outer size before the window is first shown.
  MakeNativeWindow(this);

  Bind(wxEVT_SIZE, &Form1::OnResize, this);
  RefuseFullScreen(this);
  Text1_->Bind(wxEVT_TEXT, &Form1::OnText1Edited, this);
  Text1_->Bind(wxEVT_KEY_DOWN, &Form1::OnText1Key, this);
  Cmd_OK_->Bind(wxEVT_BUTTON, &Form1::OnCmdOKClick, this);
  Cmd_Cancel_->Bind(wxEVT_BUTTON, &Form1::OnCmdCancelClick, this);
}

Form1::~Form1() {
  wake_up_.Attach(nullptr);
  wake_up_.CancelWakeUp();
}

int Form1::Px(double twips) const { return TwipsToPixels(twips, dpi_); }

void Form1::BuildControls() {
  auto* panel = new wxPanel(this, wxID_ANY);
  // The system's face at the size the layout was drawn for (9 points, 180
  // twips), so the captions fit the places the table gives them.
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.SetPointSize(kTextPoints);
  panel->SetFont(font);
  auto place = [this](const TwipsRect& r) {
    return std::make_pair(wxPoint(Px(r.left), Px(r.top)), wxSize(Px(r.width), Px(r.height)));
  };

  // Created in tab order: the toolkit moves the focus in creation order.
  auto [web_pos, web_size] = place(kWebBrowser1);
  WebPane::Events pane_events;
  pane_events.page_ended = [this] { OnPageEnded(); };
  pane_events.load_answered = [this] {
    if (label3_) label3_->Show();
  };
  // A reader names the pane after its page's title, or as "网页" (web page).
  pane_events.title_changed = [this](const wxString& title) {
    NameForAssistiveTechnology(WebBrowser1_->Window(), title.empty() ? wxString(kPaneName) : title);
  };
  WebBrowser1_ = std::make_unique<WebPane>(panel, web_pos, web_size, std::move(pane_events));
  NameForAssistiveTechnology(WebBrowser1_->Window(), kPaneName);

  auto [combo_pos, combo_size] = place(kCombo1);
  Combo1_ = new AddressBox(panel, combo_pos, combo_size);
  // wx makes the box's text field 10 pixels wide, narrower than the theme's
  // own padding, and sizes it only at the box's first size event; GTK would
  // warn at the first showing. Size it now.
  Combo1_->SendSizeEvent();

  auto [text_pos, text_size] = place(kText1);
  Text1_ = new wxTextCtrl(panel, wxID_ANY, "10", text_pos, text_size, wxTE_LEFT);
  text1_seen_ = Text1_->GetValue();

  auto [ok_pos, ok_size] = place(kCmdOK);
  Cmd_OK_ = new wxButton(panel, wxID_ANY, L"确定", ok_pos, ok_size);
  auto [cancel_pos, cancel_size] = place(kCmdCancel);
  Cmd_Cancel_ = new wxButton(panel, wxID_ANY, L"取消", cancel_pos, cancel_size);

  const wxColour window_text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  auto [l1_pos, l1_size] = place(kLabel1);
  Label1_ = new wxStaticText(panel, wxID_ANY, L"刷新时间间隔：", l1_pos, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL);
  Label1_->SetForegroundColour(window_text);
  // Sized to its text in the face it is drawn in: the toolkit measures it in
  // the desktop's own, which may be larger, and the centred text would then
  // run into Text1.
  Label1_->SetSize(Label1_->GetTextExtent(Label1_->GetLabel()));
  (void)l1_size;

  auto [l2_pos, l2_size] = place(kLabel2);
  Label2_ = new wxStaticText(panel, wxID_ANY, L"地址：", l2_pos, l2_size,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  // As tall as its line of text, where the face's line is taller than the
  // row the table gives it (CJK faces at small sizes): the text isn't cut.
  if (const int text_height = Label2_->GetBestSize().y; text_height > l2_size.y) {
    Label2_->SetSize(wxSize(l2_size.x, text_height));
  }
  Label2_->SetForegroundColour(window_text);

  auto [l3_pos, l3_size] = place(kLabel3);
  Label3_ = new wxStaticText(panel, wxID_ANY, wxEmptyString, l3_pos, wxDefaultSize, wxALIGN_LEFT);
  Label3_->SetForegroundColour(wxColour(255, 0, 0));
  // Opaque, in the colour the window's panel is painted with.
  Label3_->SetBackgroundColour(PanelBackground(panel));
  label3_ = std::make_unique<HeldCaption>(Label3_, kCountShownWithinMs);

  SetFocusOrder(this, {WebBrowser1_->Window(), Combo1_, Text1_, Cmd_OK_, Cmd_Cancel_});
  NameAfterCaption(Combo1_, Label2_);
  NameAfterCaption(Text1_, Label1_);
  MakeStatusLine(Label3_);
  TakeFirstLineOfPastes(Text1_);
  TakeFirstLineOfPastes(Combo1_);
  (void)l3_size;  // grows rightwards with its text
}

void Form1::RaiseLoad() {
  Load(*this, vars_);
  // Tell the window manager too, so dragging the frame does nothing at all.
  const wxSize size = GetSize();
  SetSizeHints(size, size);
}

template <typename Handler>
void Form1::Run(Handler handler) {
  if (failed_) return;
  load_asked_at_.reset();
  ++handler_depth_;
  try {
    handler();
  } catch (...) {
    EndOnFailure(CurrentFailureText());
    return;  // the window may be gone by now
  }
  // A message is said once the outermost handler is done: the check that
  // empties a bad interval sets it twice, nested.
  if (--handler_depth_ == 0) SayPendingMessage();
}

void Form1::EndOnFailure(const std::wstring& what) {
  failed_ = true;
  wake_up_.CancelWakeUp();
  // The report runs a nested event loop, which may close the window.
  const wxWeakRef<Form1> self(this);
  ReportFailure(what);
  // The program ends: closing its only window ends the event loop.
  if (self) Destroy();
}

void Form1::SayPendingMessage() {
  if (failed_ || !announce_pending_) return;
  announce_pending_ = false;
  if (!Label3_->GetLabel().empty()) AnnounceStatusLine(Label3_);
}

// --- events -----------------------------------------------------------------

void Form1::OnResize(wxSizeEvent& event) {
  event.Skip();  // lets the frame fit its panel
  KeepSize(*this, vars_);
}

void Form1::OnText1Edited(wxCommandEvent&) {
  // The toolkit may report one edit (a paste over a selection) as a deletion
  // and an insertion; look once the edit is over.
  if (text1_edit_pending_) return;
  text1_edit_pending_ = true;
  CallAfter(&Form1::FlushText1Edit);
}

void Form1::OnText1Key(wxKeyEvent& event) {
  // Each keystroke is its own edit, even when keys arrive faster than idle time.
  FlushText1Edit();
  event.Skip();
}

void Form1::FlushText1Edit() {
  if (!text1_edit_pending_) return;
  text1_edit_pending_ = false;
  if (Text1_->GetValue() == text1_seen_) return;
  RaiseText1Change();
}

void Form1::RaiseText1Change() {
  text1_seen_ = Text1_->GetValue();
  Run([this] { CheckInterval(*this, decimal_separator_); });
}

void Form1::OnCmdOKClick(wxCommandEvent&) {
  // An edit of Text1 still waiting for its check is checked first; if the
  // check blocks Start, the click lands on a disabled button.
  FlushText1Edit();
  if (!Cmd_OK_->IsEnabled()) return;
  const bool focused = wxWindow::FindFocus() == Cmd_OK_;
  Run([this] { Start(*this, vars_, decimal_separator_); });
  if (focused) KeepFocusOffDisabled(Cmd_OK_, Cmd_Cancel_);
}

void Form1::OnCmdCancelClick(wxCommandEvent&) {
  FlushText1Edit();
  if (!Cmd_Cancel_->IsEnabled()) return;
  const bool focused = wxWindow::FindFocus() == Cmd_Cancel_;
  Run([this] { Stop(*this, vars_); });
  if (focused) KeepFocusOffDisabled(Cmd_Cancel_, Cmd_OK_);
}

void Form1::KeepFocusOffDisabled(wxButton* clicked, wxButton* other) {
  // The button pressed from the keyboard has just disabled itself, and a
  // disabled control takes no keys: the focus goes to the button that
  // undoes it, where a keyboard user expects it.
  if (failed_ || clicked->IsEnabled() || !other->IsEnabled()) return;
  other->SetFocus();
}

void Form1::OnTimer1Tick() {
  label3_->HoldDuring([this] { Run([this] { Tick(*this, vars_); }); });
}

void Form1::OnPageEnded() {
  // The load the stalled page held up is asked again, in a fresh process, so a
  // hung page costs the reloads one wait and not the rest of the run. It is
  // no tick: the count still counts ticks. Once only until the next load: a
  // page that ends its process at every load waits for the next tick, and
  // its server sees at most two loads an interval.
  if (failed_ || asked_again_ || !Timer1_->enabled() || Timer1_->interval() <= 0) return;
  asked_again_ = true;
  WebBrowser1_->Load(last_address_);
}

// --- FormView ---------------------------------------------------------------

std::wstring Form1::Combo1Text() const { return Combo1_->GetValue().ToStdWstring(); }

int Form1::Combo1ListCount() const { return static_cast<int>(Combo1_->GetCount()); }

std::wstring Form1::Combo1ListEntry(int index) const {
  return Combo1_->GetString(static_cast<unsigned>(index)).ToStdWstring();
}

void Form1::Combo1Append(const std::vector<std::wstring>& entries) {
  if (entries.empty()) return;
  // Appending doesn't touch the text, whatever the toolkit does with it.
  const wxString text = Combo1_->GetValue();
  wxArrayString items;
  items.reserve(entries.size());
  for (const auto& entry : entries) items.push_back(wxString(entry));
  Combo1_->AppendEntries(items);
  if (Combo1_->GetValue() != text) Combo1_->ChangeValue(text);
}

std::wstring Form1::Text1Text() const { return Text1_->GetValue().ToStdWstring(); }

void Form1::SetText1Text(const std::wstring& text) {
  const wxString value(text);
  if (value == Text1_->GetValue()) return;
  Text1_->ChangeValue(value);  // sends no event of its own
  text1_edit_pending_ = false;
  RaiseText1Change();
}

void Form1::SetLabel3Caption(const std::wstring& caption) {
  // Tick's count waits until the tick's page has been answered.
  if (label3_->Offer(wxString(caption))) return;
  Label3_->SetLabel(wxString(caption));
  // A message (the interval check's) is said; the count, set by ticks, is
  // only read when asked for.
  announce_pending_ = !caption.empty();
}

void Form1::EnableCmdOK(bool enabled) { Cmd_OK_->Enable(enabled); }

void Form1::EnableCmdCancel(bool enabled) { Cmd_Cancel_->Enable(enabled); }

void Form1::SetTimer1Interval(std::int32_t milliseconds) { Timer1_->SetInterval(milliseconds); }

void Form1::EnableTimer1(bool enabled) {
  // Start asks for the page's load and then enables the timer; the ticks keep
  // time from the load itself, which the engine takes a while to accept.
  if (load_asked_at_) {
    Timer1_->Enable(enabled, *load_asked_at_);
  } else {
    Timer1_->Enable(enabled);
  }
}

void Form1::Navigate(const std::wstring& address) {
  load_asked_at_ = SteadyClock::now();
  last_address_ = address;
  asked_again_ = false;
  WebBrowser1_->Load(address);
}

double Form1::Form1Width() const { return PixelsToTwips(OuterSize(this).x, dpi_); }

double Form1::Form1Height() const { return PixelsToTwips(OuterSize(this).y, dpi_); }

void Form1::SetForm1Width(std::int32_t twips) {
  if (IsIconized()) return;  // the window system keeps a minimized window's size
  SetOuterSize(this, wxSize(Px(twips), OuterSize(this).y));
}

void Form1::SetForm1Height(std::int32_t twips) {
  if (IsIconized()) return;
  SetOuterSize(this, wxSize(OuterSize(this).x, Px(twips)));
}

}  // namespace quill
