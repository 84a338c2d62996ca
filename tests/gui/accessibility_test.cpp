// The address box as assistive technology reads it, in the program itself:
// the objects a screen reader gets through ATK. (tests/gui/atspi_check.py
// reads the same over AT-SPI, from outside.)
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/odcombo.h>
#include <wx/stattext.h>

#include "app/form1.h"
#include "app/window_system.h"
#include "gui_support.h"
#include "http_server.h"
#include "live_form.h"
#include "tests/test_support.h"

// After wx: GTK and X headers define names that clash with it.
#include <gtk/gtk.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::PumpUntil;
using testing::WriteBytes;

// A reference held for the length of a test.
struct Ref {
  explicit Ref(AtkObject* object) : object(object) {}
  Ref(const Ref&) = delete;
  ~Ref() {
    if (object != nullptr) g_object_unref(object);
  }
  AtkObject* object;
};

bool HasState(AtkObject* object, AtkStateType state) {
  AtkStateSet* set = atk_object_ref_state_set(object);
  const bool has = atk_state_set_contains_state(set, state);
  g_object_unref(set);
  return has;
}

// The one object `object` is related to by `type`, or null.
AtkObject* OnlyTarget(AtkObject* object, AtkRelationType type) {
  AtkRelationSet* relations = atk_object_ref_relation_set(object);
  AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type);
  AtkObject* target = nullptr;
  if (relation != nullptr && atk_relation_get_target(relation)->len == 1) {
    target = ATK_OBJECT(g_ptr_array_index(atk_relation_get_target(relation), 0));
  }
  g_object_unref(relations);
  return target;
}

// The box's child that holds the entries.
AtkObject* ListOf(AtkObject* box) {
  for (int i = 0; i < atk_object_get_n_accessible_children(box); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(box, i);
    if (child != nullptr && atk_object_get_role(child) == ATK_ROLE_LIST) {
      g_object_unref(child);  // the box keeps it
      return child;
    }
    if (child != nullptr) g_object_unref(child);
  }
  return nullptr;
}

std::vector<std::string> ItemNames(AtkObject* list) {
  std::vector<std::string> names;
  for (int i = 0; i < atk_object_get_n_accessible_children(list); ++i) {
    Ref item(atk_object_ref_accessible_child(list, i));
    if (item.object == nullptr) {
      names.push_back("<missing>");
      continue;
    }
    if (atk_object_get_role(item.object) != ATK_ROLE_LIST_ITEM)
      names.push_back("<not an item>");
    else
      names.push_back(atk_object_get_name(item.object));
  }
  return names;
}

class AccessibleAddressBox : public testing::LiveForm {
 protected:
  void BeforeStart() override {
    WriteBytes(dir.path() / "url.txt",
               "http://one.example/\r\nhttp://二.example/路径 with spaces\r\nthree");
  }
  AtkObject* Box() const { return gtk_widget_get_accessible(form->Combo1()->GetHandle()); }
};

TEST_F(AccessibleAddressBox, IsAComboBoxNamedAfterItsCaptionAndFoundInTheWindow) {
  AtkObject* box = Box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(atk_object_get_role(box), ATK_ROLE_COMBO_BOX);
  EXPECT_STREQ(atk_object_get_name(box), "地址：");

  // Walking down from its parent, as a reader does, reaches this very object.
  AtkObject* parent = atk_object_get_parent(box);
  ASSERT_NE(parent, nullptr);
  const int index = atk_object_get_index_in_parent(box);
  ASSERT_GE(index, 0);
  Ref again(atk_object_ref_accessible_child(parent, index));
  EXPECT_EQ(again.object, box);

  // Its children: the text field with the address, and the list.
  bool text_field = false;
  for (int i = 0; i < atk_object_get_n_accessible_children(box); ++i) {
    Ref child(atk_object_ref_accessible_child(box, i));
    ASSERT_NE(child.object, nullptr);
    EXPECT_EQ(atk_object_get_parent(child.object), box);
    EXPECT_EQ(atk_object_get_index_in_parent(child.object), i);
    if (ATK_IS_TEXT(child.object) && atk_object_get_role(child.object) != ATK_ROLE_LIST) {
      gchar* text = atk_text_get_text(ATK_TEXT(child.object), 0, -1);
      EXPECT_STREQ(text, "about:blank");
      g_free(text);
      text_field = true;
    }
  }
  EXPECT_TRUE(text_field);
  AtkObject* list = ListOf(box);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ItemNames(list),
            (std::vector<std::string>{"http://one.example/", "http://二.example/路径 with spaces",
                                      "three"}));
  Ref first(atk_object_ref_accessible_child(list, 0));
  EXPECT_EQ(atk_object_get_parent(first.object), list);
  EXPECT_EQ(atk_object_ref_accessible_child(list, 3), nullptr);
  EXPECT_EQ(atk_object_ref_accessible_child(list, -1), nullptr);
}

// Each box is named after the caption beside it, which labels it, and says
// so both ways.
TEST_F(AccessibleAddressBox, BoxesAreNamedAfterTheirCaptions) {
  const struct {
    wxWindow* control;
    const char* caption;
  } cases[] = {{form->Combo1(), "地址："}, {form->Text1(), "刷新时间间隔："}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    AtkObject* control = gtk_widget_get_accessible(c.control->GetHandle());
    EXPECT_STREQ(atk_object_get_name(control), c.caption);
    AtkObject* caption = OnlyTarget(control, ATK_RELATION_LABELLED_BY);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(atk_object_get_role(caption), ATK_ROLE_LABEL);
    EXPECT_STREQ(atk_object_get_name(caption), c.caption);
    EXPECT_EQ(OnlyTarget(caption, ATK_RELATION_LABEL_FOR), control);
  }
  // Where the focus really is in the address box, its text field, a reader
  // asking "where am I" hears the caption too.
  AtkObject* field = gtk_widget_get_accessible(form->Combo1()->GetTextCtrl()->GetHandle());
  EXPECT_STREQ(atk_object_get_name(field), "地址：");
}

// The browser pane is named after its page's title, or 网页 while it has none.
TEST_F(AccessibleAddressBox, ThePaneIsNamedAfterItsPage) {
  AtkObject* pane = gtk_widget_get_accessible(form->WebBrowser1()->Window()->GetHandle());
  EXPECT_STREQ(atk_object_get_name(pane), "网页");
  testing::HttpServer server;
  server.SetPage("/titled", "<html><head><title>标题 page</title></head><body>x</body></html>");
  form->Navigate(wxString(server.Url("/titled")).ToStdWstring());
  EXPECT_TRUE(PumpUntil([&] { return std::string(atk_object_get_name(pane)) == "标题 page"; }, 5s))
      << atk_object_get_name(pane);
}

// Alt+Down or F4 open the list and the same keys, Alt+Up or Escape close it;
// the arrows move the highlight, which a reader is told of.
TEST_F(AccessibleAddressBox, KeyboardOpensTheListAndTheHighlightIsAnnounced) {
  AtkObject* box = Box();
  AtkObject* list = ListOf(box);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> announced;
  const gulong handler = g_signal_connect(list, "active-descendant-changed",
                                          G_CALLBACK(+[](AtkObject*, gpointer item, gpointer seen) {
                                            static_cast<std::vector<std::string>*>(seen)->push_back(
                                                atk_object_get_name(ATK_OBJECT(item)));
                                          }),
                                          &announced);

  const struct {
    const char* open;
    const char* close;
  } cases[] = {{"alt+Down", "alt+Up"}, {"F4", "F4"}, {"F4", "Escape"}, {"alt+Down", "alt+Down"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.open) + " then " + c.close);
    announced.clear();
    testing::TypeInto(form->Combo1(), "http://typed.example/");
    EXPECT_FALSE(HasState(box, ATK_STATE_EXPANDED));
    testing::PressKey(c.open);
    ASSERT_TRUE(PumpUntil([&] { return form->Combo1()->IsPopupShown(); }, 3s));
    EXPECT_TRUE(HasState(box, ATK_STATE_EXPANDED));
    EXPECT_TRUE(HasState(list, ATK_STATE_SHOWING));
    testing::PressKey("Down");
    testing::PressKey("Down");
    ASSERT_TRUE(PumpUntil([&] { return announced.size() == 2; }, 3s));
    EXPECT_EQ(announced, (std::vector<std::string>{"http://one.example/",
                                                   "http://二.example/路径 with spaces"}));
    Ref second(atk_object_ref_accessible_child(list, 1));
    Ref first(atk_object_ref_accessible_child(list, 0));
    EXPECT_TRUE(HasState(second.object, ATK_STATE_SELECTED));
    EXPECT_FALSE(HasState(first.object, ATK_STATE_SELECTED));
    testing::PressKey(c.close);
    EXPECT_TRUE(PumpUntil([&] { return !form->Combo1()->IsPopupShown(); }, 3s));
    testing::Pump(100ms);
    EXPECT_FALSE(HasState(box, ATK_STATE_EXPANDED));
    EXPECT_FALSE(HasState(second.object, ATK_STATE_SELECTED));
    // Closing is not choosing.
    EXPECT_EQ(form->Combo1()->GetValue(), "http://typed.example/");
  }
  g_signal_handler_disconnect(list, handler);
}

TEST_F(AccessibleAddressBox, ItsActionOpensAndClosesTheList) {
  AtkObject* box = Box();
  ASSERT_TRUE(ATK_IS_ACTION(box));
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(box)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(box), 0), "press");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(box), 0));
  EXPECT_TRUE(PumpUntil([&] { return form->Combo1()->IsPopupShown(); }, 3s));
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(box), 0));
  EXPECT_TRUE(PumpUntil([&] { return !form->Combo1()->IsPopupShown(); }, 3s));
}

// An address started on joins the list, and a reader sees it there.
TEST_F(AccessibleAddressBox, AnAddressStartedOnIsReadAsANewItem) {
  AtkObject* list = ListOf(Box());
  ASSERT_NE(list, nullptr);
  int told = 0;
  g_signal_connect(list, "visible-data-changed",
                   G_CALLBACK(+[](AtkObject*, gpointer count) { ++*static_cast<int*>(count); }),
                   &told);
  testing::TypeInto(form->Combo1(), "about:blank#new");
  testing::TypeInto(form->Text1(), "30");
  testing::ClickOn(form->CmdOK());
  ASSERT_TRUE(PumpUntil([&] { return atk_object_get_n_accessible_children(list) == 4; }, 3s));
  EXPECT_EQ(ItemNames(list).back(), "about:blank#new");
  EXPECT_EQ(told, 1);
  testing::ClickOn(form->CmdCancel());
}

// 100,000 remembered addresses are all there to be read.
class LongAccessibleHistory : public AccessibleAddressBox {
 protected:
  void BeforeStart() override {
    std::string text;
    for (int i = 0; i < kLines; ++i) text += "http://host" + std::to_string(i) + ".example/\r\n";
    WriteBytes(dir.path() / "url.txt", text);
  }
  static constexpr int kLines = 100000;
};

TEST_F(LongAccessibleHistory, EveryEntryIsAListItem) {
  AtkObject* list = ListOf(Box());
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> names = ItemNames(list);
  ASSERT_EQ(names.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; ++i) {
    if (names[i] != "http://host" + std::to_string(i) + ".example/") {
      ADD_FAILURE() << "item " << i << " reads " << names[i];
      break;
    }
  }
}

// The whole list opens, and the keyboard reaches its last entry.
TEST_F(LongAccessibleHistory, OpensAndReachesItsLastEntry) {
  AtkObject* list = ListOf(Box());
  ASSERT_NE(list, nullptr);
  std::string announced;
  g_signal_connect(list, "active-descendant-changed",
                   G_CALLBACK(+[](AtkObject*, gpointer item, gpointer seen) {
                     *static_cast<std::string*>(seen) = atk_object_get_name(ATK_OBJECT(item));
                   }),
                   &announced);
  testing::TypeInto(form->Combo1(), "http://typed.example/");
  testing::PressKey("F4");
  ASSERT_TRUE(PumpUntil([&] { return form->Combo1()->IsPopupShown(); }, 3s));
  testing::PressKey("End");
  const std::string last = "http://host" + std::to_string(kLines - 1) + ".example/";
  EXPECT_TRUE(PumpUntil([&] { return announced == last; }, 3s)) << announced;
  testing::PressKey("Return");
  EXPECT_TRUE(PumpUntil([&] { return !form->Combo1()->IsPopupShown(); }, 3s));
  testing::Pump(100ms);
  EXPECT_EQ(form->Combo1()->GetValue(), last);
}

// The status line: a status bar that a reader finds and reads on demand; the
// bad-interval message is announced as it appears, a tick's count is not.
class AccessibleStatusLine : public testing::LiveForm {};

// Notifications that show, by name: what a reader speaks of its own accord.
std::vector<std::string>* shown_notices = nullptr;

gboolean NoteNotice(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
  if (n < 3 || shown_notices == nullptr) return TRUE;
  auto* object = ATK_OBJECT(g_value_get_object(&values[0]));
  const std::string state = g_value_get_string(&values[1]);
  if (atk_object_get_role(object) == ATK_ROLE_NOTIFICATION && state == "showing" &&
      g_value_get_boolean(&values[2])) {
    shown_notices->push_back(atk_object_get_name(object));
  }
  return TRUE;
}

TEST_F(AccessibleStatusLine, IsAStatusBarThatAnnouncesTheMessageButNotTheCount) {
  AtkObject* status = gtk_widget_get_accessible(form->Label3()->GetHandle());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(atk_object_get_role(status), ATK_ROLE_STATUSBAR);
  std::vector<std::string> said;
  shown_notices = &said;
  const guint id = atk_add_global_event_listener(NoteNotice, "Gtk:AtkObject:state-change");
  // One edit: "10" selected and replaced by "x", wiped by the check.
  testing::ClickOn(form->Text1());
  testing::PressKey("ctrl+a");
  testing::PressKey("x");
  EXPECT_TRUE(PumpUntil([&] { return !said.empty(); }, 3s));
  testing::Pump(200ms);
  EXPECT_EQ(said, std::vector<std::string>{"输入有误，请重新输入。"});
  said.clear();
  testing::TypeInto(form->Text1(), "0.2");
  testing::ClickOn(form->CmdOK());
  EXPECT_TRUE(PumpUntil([&] { return form->Variables().RefreshCount >= 3; }, 5s));
  testing::Pump(100ms);
  EXPECT_TRUE(said.empty()) << said.front();
  // The count is there when asked for.
  EXPECT_EQ(std::string(atk_object_get_name(status)).rfind("刷新次数:", 0), 0u)
      << atk_object_get_name(status);
  testing::ClickOn(form->CmdCancel());
  atk_remove_global_event_listener(id);
  shown_notices = nullptr;
}

// The notice and the status line don't hold each other: the notice's way up
// is weak, so both are freed with the window.
TEST(StatusLineNotice, IsFreedWithItsStatusLine) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "notice");
  auto* label = new wxStaticText(frame, wxID_ANY, "x");
  MakeStatusLine(label);
  AnnounceStatusLine(label);
  AtkObject* status = gtk_widget_get_accessible(label->GetHandle());
  auto* notice = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(status), "quill-notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(atk_object_get_parent(notice), status);
  EXPECT_EQ(atk_object_get_role(notice), ATK_ROLE_NOTIFICATION);
  gpointer status_alive = status, notice_alive = notice;
  g_object_add_weak_pointer(G_OBJECT(status), &status_alive);
  g_object_add_weak_pointer(G_OBJECT(notice), &notice_alive);
  frame->Destroy();
  EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5s));
  EXPECT_EQ(status_alive, nullptr) << "the status line's accessible outlived its window";
  EXPECT_EQ(notice_alive, nullptr) << "the notice outlived its window";
  if (status_alive != nullptr) g_object_remove_weak_pointer(G_OBJECT(status), &status_alive);
  if (notice_alive != nullptr) g_object_remove_weak_pointer(G_OBJECT(notice), &notice_alive);
}

}  // namespace
}  // namespace quill
