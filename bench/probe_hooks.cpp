// What the benchmark build of the program prints, so the suite can time it
// from outside: "loaded" when the pane first has its page, and "list shown"
// when the address list has painted after each opening.
#include <cstdio>
#include <memory>

#include "app/form1.h"
#include "loaded_line.h"

namespace quill {

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

void AddBenchProbe(Form1* form) {
  PrintLoadedOnce(form->WebBrowser1()->Window()->GetHandle());

  auto opened = std::make_shared<bool>(false);
  form->Combo1()->Bind(wxEVT_COMBOBOX_DROPDOWN, [opened](wxCommandEvent& event) {
    *opened = true;
    event.Skip();
  });
  wxWindow* list = form->Combo1()->GetPopupControl()->GetControl();
  list->Bind(wxEVT_PAINT, [list, opened](wxPaintEvent& event) {
    event.Skip();
    if (!*opened) return;
    *opened = false;
    list->CallAfter([] { Say("list shown"); });  // once the paint is done
  });
}

}  // namespace quill
