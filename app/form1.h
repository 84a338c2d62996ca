// Form1, the program's only window: its nine controls, their layout and look,
// and the wiring of its events to the handlers. It decides nothing itself.
#pragma once

#include <memory>
#include <optional>

#include <wx/frame.h>
#include <wx/timer.h>

#include "app/address_box.h"
#include "app/held_caption.h"
#include "app/wake_up.h"
#include "app/web_engine.h"
#include "refresh/form_view.h"
#include "refresh/reload_timer.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quill {

class Form1 : public wxFrame, public FormView {
 public:
  // Builds the window and its controls in their initial state; throws
  // std::runtime_error when the browser control can't be made.
  explicit Form1(std::filesystem::path history_path);
  ~Form1() override;

  // Load: start-up. Throws FileError; the window isn't shown then.
  void RaiseLoad();

  // FormView
  std::wstring Combo1Text() const override;
  int Combo1ListCount() const override;
  std::wstring Combo1ListEntry(int index) const override;
  void Combo1Append(const std::vector<std::wstring>& entries) override;
  std::wstring Text1Text() const override;
  void SetText1Text(const std::wstring& text) override;
  void SetLabel3Caption(const std::wstring& caption) override;
  void EnableCmdOK(bool enabled) override;
  void EnableCmdCancel(bool enabled) override;
  void SetTimer1Interval(std::int32_t milliseconds) override;
  void EnableTimer1(bool enabled) override;
  void Navigate(const std::wstring& address) override;
  double Form1Width() const override;
  double Form1Height() const override;
  void SetForm1Width(std::int32_t twips) override;
  void SetForm1Height(std::int32_t twips) override;

  // For the GUI tests, which drive the real controls.
  WebPane* WebBrowser1() const { return WebBrowser1_.get(); }
  AddressBox* Combo1() const { return Combo1_; }
  wxTextCtrl* Text1() const { return Text1_; }
  wxButton* CmdOK() const { return Cmd_OK_; }
  wxButton* CmdCancel() const { return Cmd_Cancel_; }
  wxStaticText* Label3() const { return Label3_; }
  const ReloadTimer& Timer1() const { return *Timer1_; }
  const FormVariables& Variables() const { return vars_; }
  double DotsPerInch() const { return dpi_; }

 private:
  int Px(double twips) const;
  void BuildControls();

  void OnResize(wxSizeEvent& event);
  void OnText1Edited(wxCommandEvent& event);
  void OnText1Key(wxKeyEvent& event);
  void OnCmdOKClick(wxCommandEvent& event);
  void OnCmdCancelClick(wxCommandEvent& event);
  void OnTimer1Tick();
  void OnPageEnded();
  void KeepFocusOffDisabled(wxButton* clicked, wxButton* other);
  void FlushText1Edit();
  void RaiseText1Change();

  // Runs a handler; an uncaught failure is reported and ends the program.
  template <typename Handler>
  void Run(Handler handler);
  void EndOnFailure(const std::wstring& what);
  void SayPendingMessage();

  std::unique_ptr<WebPane> WebBrowser1_;
  AddressBox* Combo1_ = nullptr;
  wxTextCtrl* Text1_ = nullptr;
  wxButton* Cmd_OK_ = nullptr;
  wxButton* Cmd_Cancel_ = nullptr;
  wxStaticText* Label1_ = nullptr;
  wxStaticText* Label2_ = nullptr;
  wxStaticText* Label3_ = nullptr;
  WakeUp wake_up_;
  std::unique_ptr<ReloadTimer> Timer1_;

  FormVariables vars_;
  double dpi_ = 96.0;
  wchar_t decimal_separator_ = L'.';
  // Text1's text as the handlers last saw it, so that one edit raises one
  // Change however many notifications the toolkit sends for it.
  wxString text1_seen_;
  bool text1_edit_pending_ = false;
  bool failed_ = false;
  int handler_depth_ = 0;
  bool announce_pending_ = false;  // the status line has a message to say
  // When the running handler asked for a load, if it did.
  std::optional<SteadyClock::time_point> load_asked_at_;
  // The address of the last load asked for, to ask again after a hung page,
  // and whether it was asked again already.
  std::wstring last_address_;
  bool asked_again_ = false;
  // Tick's status line, shown once the tick's page has been answered.
  std::unique_ptr<HeldCaption> label3_;
};

}  // namespace quill
