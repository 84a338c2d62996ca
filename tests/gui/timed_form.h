// The real window, also noting when each load is asked of the engine, so the
// timer's cadence can be told apart from the engine's and the server's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/form1.h"

namespace quill::testing {

class TimedForm : public Form1 {
 public:
  using Form1::Form1;
  void Navigate(const std::wstring& address) override {
    calls.push_back(std::chrono::steady_clock::now());
    addresses.push_back(address);
    Form1::Navigate(address);
  }
  std::vector<std::chrono::steady_clock::time_point> calls;
  std::vector<std::wstring> addresses;
};

}  // namespace quill::testing
