// A window without a display for the handlers' tests. It keeps the real
// window's event rules: setting Text1 to a different text raises Change (the
// interval check) before the setter returns, the same text raises nothing, and
// Timer1 is a real ReloadTimer on a clock the test moves by hand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "refresh/form_view.h"
#include "refresh/refresh.h"
#include "refresh/reload_timer.h"

namespace quill::testing {

class FakeClock : public WakeUpService {
 public:
  SteadyClock::time_point Now() const override { return now_; }
  void WakeAfter(SteadyClock::duration delay) override {
    wake_at_ = now_ + delay;
    pending_ = true;
  }
  void CancelWakeUp() override { pending_ = false; }

  void Attach(ReloadTimer* timer) { timer_ = timer; }
  // Moves time on, firing every wake-up that comes due on the way, each at
  // its due time plus `lateness`.
  void Advance(SteadyClock::duration by, SteadyClock::duration lateness = {}) {
    const auto until = now_ + by;
    while (pending_ && wake_at_ + lateness <= until) {
      now_ = wake_at_ + lateness;
      pending_ = false;
      timer_->OnWakeUp();
    }
    now_ = until;
  }
  // Jumps the clock without firing anything, as a suspended machine does.
  void Jump(SteadyClock::duration by) { now_ += by; }
  void FireNow() {
    if (pending_) {
      pending_ = false;
      timer_->OnWakeUp();
    }
  }
  bool pending() const { return pending_; }
  SteadyClock::time_point wake_at() const { return wake_at_; }

 private:
  SteadyClock::time_point now_{std::chrono::hours(1)};
  SteadyClock::time_point wake_at_{};
  bool pending_ = false;
  ReloadTimer* timer_ = nullptr;
};

class FakeForm : public FormView {
 public:
  explicit FakeForm(wchar_t decimal_separator = L'.')
      : decimal_separator_(decimal_separator), timer_(clock_, [this] { Tick(*this, vars); }) {
    clock_.Attach(&timer_);
  }

  // What a user does.
  void Type(const std::wstring& text) {  // one keystroke or paste: one Change
    if (text1 == text) return;
    text1 = text;
    ++changes;
    CheckInterval(*this, decimal_separator_);
  }
  void ClickOK() {
    if (ok_enabled) Start(*this, vars, decimal_separator_);
  }
  void ClickCancel() {
    if (cancel_enabled) Stop(*this, vars);
  }

  // FormView
  std::wstring Combo1Text() const override { return combo_text; }
  int Combo1ListCount() const override { return static_cast<int>(list.size()); }
  std::wstring Combo1ListEntry(int index) const override { return list.at(index); }
  void Combo1Append(const std::vector<std::wstring>& entries) override {
    list.insert(list.end(), entries.begin(), entries.end());
  }
  std::wstring Text1Text() const override { return text1; }
  void SetText1Text(const std::wstring& text) override {
    if (text == text1) return;
    text1 = text;
    ++changes;
    CheckInterval(*this, decimal_separator_);
  }
  void SetLabel3Caption(const std::wstring& caption) override { label3 = caption; }
  void EnableCmdOK(bool enabled) override { ok_enabled = enabled; }
  void EnableCmdCancel(bool enabled) override { cancel_enabled = enabled; }
  void SetTimer1Interval(std::int32_t milliseconds) override { timer_.SetInterval(milliseconds); }
  void EnableTimer1(bool enabled) override { timer_.Enable(enabled); }
  void Navigate(const std::wstring& address) override { navigations.push_back(address); }
  double Form1Width() const override { return width; }
  double Form1Height() const override { return height; }
  void SetForm1Width(std::int32_t twips) override {
    size_calls.push_back(L'W');
    if (refuse_size) throw std::runtime_error("refused");
    width = twips;
  }
  void SetForm1Height(std::int32_t twips) override {
    size_calls.push_back(L'H');
    if (refuse_size) throw std::runtime_error("refused");
    height = twips;
  }

  const ReloadTimer& timer() const { return timer_; }
  FakeClock& clock() { return clock_; }

  // The controls in their designed state.
  std::wstring combo_text = L"about:blank";
  std::vector<std::wstring> list;
  std::wstring text1 = L"10";
  std::wstring label3;
  bool ok_enabled = true;
  bool cancel_enabled = true;
  std::vector<std::wstring> navigations;
  double width = 7545, height = 6000;
  bool refuse_size = false;
  std::wstring size_calls;
  int changes = 0;
  FormVariables vars;

 private:
  wchar_t decimal_separator_;
  FakeClock clock_;
  ReloadTimer timer_;
};

}  // namespace quill::testing
