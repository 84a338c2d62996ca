// The main window as the handlers see it: exactly the operations they perform
// on its controls, and the variables the window owns. The real window and the
// tests' fake window both implement it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/text_file.h"

namespace quill {

class FormView {
 public:
  virtual ~FormView() = default;

  // Combo1: the address text and its drop-down list. Appending never changes
  // the text.
  virtual std::wstring Combo1Text() const = 0;
  virtual int Combo1ListCount() const = 0;
  virtual std::wstring Combo1ListEntry(int index) const = 0;
  virtual void Combo1Append(const std::vector<std::wstring>& entries) = 0;

  // Text1: setting a different text raises its Change before returning;
  // setting the text it already has raises nothing.
  virtual std::wstring Text1Text() const = 0;
  virtual void SetText1Text(const std::wstring& text) = 0;

  // Label3, the status line.
  virtual void SetLabel3Caption(const std::wstring& caption) = 0;

  virtual void EnableCmdOK(bool enabled) = 0;
  virtual void EnableCmdCancel(bool enabled) = 0;

  // Timer1: ticks once per interval while enabled with an interval above 0.
  virtual void SetTimer1Interval(std::int32_t milliseconds) = 0;
  virtual void EnableTimer1(bool enabled) = 0;

  // WebBrowser1: begins loading the address exactly as given; doesn't wait.
  virtual void Navigate(const std::wstring& address) = 0;

  // Form1's outer size (client area plus frame), in twips. Setting may throw.
  virtual double Form1Width() const = 0;
  virtual double Form1Height() const = 0;
  virtual void SetForm1Width(std::int32_t twips) = 0;
  virtual void SetForm1Height(std::int32_t twips) = 0;
};

// The variables the window owns for its whole life.
struct FormVariables {
  std::int32_t RefreshCount = 0;
  std::int32_t SavedWidth = 0;   // twips; 0 until start-up has taken the size
  std::int32_t SavedHeight = 0;  // twips
  quill::FileSystem FileSystem;
  std::filesystem::path HistoryPath;  // url.txt beside the program
};

}  // namespace quill
