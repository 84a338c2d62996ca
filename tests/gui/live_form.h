// A test fixture with the real window, started as the program starts it, with
// its url.txt in a fresh folder.
#pragma once

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/form1.h"
#include "gui_support.h"
#include "tests/test_support.h"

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
    form->Destroy();
    Pump(std::chrono::milliseconds(100));
  }

  TempDir dir;
  Form1* form = nullptr;
};

}  // namespace quill::testing
