// Pages that do what real pages do, refreshed unattended: they must not write
// files or stall the reloads.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/gdicmn.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include "app/form1.h"
#include "gui_support.h"
#include "history/codepage.h"
#include "http_server.h"
#include "live_form.h"
#include "tests/test_support.h"
#include "timed_form.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::PumpUntil;

class PageEndToEnd : public testing::TimedLiveForm {
 protected:
  // Stops, then waits until every load asked for has reached the server.
  void StopAndSettle(const std::string& path) {
    testing::ClickOn(form->CmdCancel());
    const int asked = static_cast<int>(timed->calls.size());
    EXPECT_TRUE(PumpUntil([&] { return server.Count(path) >= asked; }, 5s))
        << path << ": " << server.Count(path) << " requests for " << asked << " loads";
  }

  HttpServer server;
};

TEST_F(PageEndToEnd, DownloadsAreRefusedAndWriteNothing) {
  const std::string prefix = "quill-download-" + std::to_string(::getpid());
  const std::string name = prefix + ".txt";
  // Where the engine would save it: the download folder, else the home folder.
  std::vector<std::filesystem::path> folders = {g_get_home_dir()};
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    folders.push_back(downloads);
  }
  for (const auto& folder : folders) {
    std::filesystem::create_directories(folder);
    testing::WriteBytes(folder / name, "mine");
  }
  server.SetPage("/dl", "from the page",
                 "Content-Disposition: attachment; filename=\"" + name + "\"\r\n");
  StartOn(server.Url("/dl"), "0.5");
  EXPECT_TRUE(PumpUntil([&] { return server.Count("/dl") >= 4; }, 10s)) << server.Count("/dl");
  StopAndSettle("/dl");
  testing::Pump(500ms);
  for (const auto& folder : folders) {
    EXPECT_EQ(testing::ReadBytes(folder / name), "mine") << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string found = entry.path().filename().string();
      if (found.rfind(prefix, 0) == 0) {
        EXPECT_EQ(found, name) << "written by the page: " << found;
      }
    }
  }
  for (const auto& folder : folders) {
    std::error_code ignored;
    std::filesystem::remove(folder / name, ignored);
  }
}

// Shown windows of this process's toolkit: the window itself, and any dialog.
int VisibleTopLevels() {
  int shown = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w != nullptr; w = w->next) {
    auto* window = GTK_WINDOW(w->data);
    shown += gtk_widget_get_visible(GTK_WIDGET(window)) &&
             gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL;
  }
  g_list_free(all);
  return shown;
}

TEST_F(PageEndToEnd, ScriptDialogsNeverStallTheReloads) {
  struct Case {
    const char* page;
    const char* script;
    const char* answer;  // the request the page makes with the dialog's answer
  } cases[] = {
      {"/alert", "alert('x'); new Image().src='/answer-alert';", "/answer-alert"},
      {"/confirm", "new Image().src='/answer-confirm?'+confirm('x');", "/answer-confirm?false"},
      {"/prompt", "new Image().src='/answer-prompt?'+prompt('x','typed');", "/answer-prompt?null"},
      {"/print", "window.print(); new Image().src='/answer-print';", "/answer-print"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    server.SetPage(c.page,
                   std::string("<html><body><script>") + c.script + "</script></body></html>");
    StartOn(server.Url(c.page), "0.5");
    EXPECT_TRUE(PumpUntil([&] { return server.Count(c.page) >= 4; }, 10s))
        << server.Count(c.page) << " requests while the count says "
        << form->Variables().RefreshCount;
    StopAndSettle(c.page);
    EXPECT_GE(server.Count(c.answer), 1);
    EXPECT_EQ(VisibleTopLevels(), 1) << "a dialog opened";
  }
}

// The item of the pane's own menu, open now, whose label holds `words`
// (mnemonic marks aside); nullptr when no such menu is open.
GtkMenuItem* PaneMenuItem(const std::string& words) {
  GtkMenuItem* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w != nullptr && found == nullptr; w = w->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
    if (child == nullptr || !GTK_IS_MENU(child)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* i = items; i != nullptr && found == nullptr; i = i->next) {
      if (!GTK_IS_MENU_ITEM(i->data)) continue;
      std::string label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)) != nullptr
                              ? gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))
                              : "";
      label.erase(std::remove(label.begin(), label.end(), '_'), label.end());
      if (label.find(words) != std::string::npos) found = GTK_MENU_ITEM(i->data);
    }
    g_list_free(items);
  }
  g_list_free(all);
  return found;
}

// Whatever a page does to get a window of its own, by script after a click,
// or by a link's target: nothing opens, nothing is fetched for it, and the
// pane and its reloads go on. The pane's menu offers neither a new window
// nor a download, which would do nothing there.
TEST_F(PageEndToEnd, NewWindowsAskedForByAPageOpenNothing) {
  // Each page covers the pane, so a click in its middle lands on it, and
  // tells the server when it has loaded.
  const std::string cover =
      " style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\"";
  const std::string loaded = "<script>fetch('/loaded');</script>";
  const struct {
    const char* path;
    std::string body;
    const char* menu_shows;  // the menu of a right click offers it; else a left click
    std::vector<const char*> menu_lacks;
  } cases[] = {
      {"/script",
       "<button" + cover + " onclick=\"window.open('/target')\">x</button>",
       nullptr,
       {}},
      {"/script-empty", "<button" + cover + " onclick=\"window.open('')\">x</button>", nullptr, {}},
      {"/blank", "<a target=\"_blank\" href=\"/target\"" + cover + ">x</a>", nullptr, {}},
      {"/menu-link",
       "<a href=\"/target\"" + cover + ">x</a>",
       "Open Link",
       {"Open Link in New Window", "Download Linked File"}},
      {"/menu-image",
       "<img "
       "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAP///"
       "wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\"" +
           cover + ">",
       "Copy Image",
       {"Open Image in New Window", "Save Image As", "Download"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.SetPage(c.path, "<html><body>" + c.body + loaded + "</body></html>");
    const int loads = server.Count("/loaded");
    StartOn(server.Url(c.path), "2");
    ASSERT_TRUE(PumpUntil([&] { return server.Count("/loaded") > loads; }, 5s));
    if (c.menu_shows == nullptr) {
      testing::ClickOn(form->WebBrowser1()->Window());
    } else {
      const wxRect pane = form->WebBrowser1()->Window()->GetScreenRect();
      testing::ClickAt(wxPoint(pane.x + pane.width / 2, pane.y + pane.height / 2), 3);
      GtkMenuItem* item = nullptr;
      ASSERT_TRUE(PumpUntil([&] { return (item = PaneMenuItem(c.menu_shows)) != nullptr; }, 3s))
          << "no menu";
      for (const char* lacking : c.menu_lacks) {
        EXPECT_EQ(PaneMenuItem(lacking), nullptr) << "the menu offers " << lacking;
      }
      gtk_menu_shell_cancel(GTK_MENU_SHELL(gtk_widget_get_parent(GTK_WIDGET(item))));
    }
    testing::Pump(1s);
    EXPECT_EQ(VisibleTopLevels(), 1) << "a window opened";
    // The reloads go on in the pane.
    const int before = server.Count(c.path);
    EXPECT_TRUE(PumpUntil([&] { return server.Count(c.path) >= before + 2; }, 6s))
        << server.Count(c.path) - before << " reloads since";
    StopAndSettle(c.path);
    EXPECT_EQ(server.Count("/target"), 0) << "fetched for a new window";
  }
}

TEST_F(PageEndToEnd, AHungPageIsEndedAndTheReloadsGoOn) {
  // Its script never returns: the page's process answers nothing from then on.
  server.SetPage(
      "/hung", "<html><body><script>setTimeout(function(){for(;;){}}, 50);</script></body></html>");
  testing::TreeCpu cpu;
  StartOn(server.Url("/hung"), "1");
  const auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < 30s) {
    testing::Pump(100ms);
    cpu.Sample();
  }
  const auto ended = std::chrono::steady_clock::now();
  const int ticks = form->Variables().RefreshCount;
  const auto times = server.Times("/hung");
  testing::ClickOn(form->CmdCancel());
  ASSERT_FALSE(times.empty());
  std::chrono::steady_clock::duration longest = times.front() - started;
  for (size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
  longest = std::max(longest, ended - times.back());
  const double longest_ms = std::chrono::duration<double, std::milli>(longest).count();
  std::printf(
      "hung page at 1 s for 30 s: %zu requests, %d ticks, longest gap %.0f ms, CPU %.2f s\n",
      times.size(), ticks, longest_ms, cpu.Seconds());
  EXPECT_LE(longest_ms, 5000.0);
  // The count still counts ticks, one a second.
  EXPECT_GE(ticks, 28);
  EXPECT_LE(ticks, 31);
}

// A page that keeps taking memory, as a careless dashboard does: its process
// is ended at the limit, and the load is asked again at once in a
// fresh one, not at the next tick; but once only, so that a page over the
// limit at every load costs its server at most two loads an interval.
TEST_F(PageEndToEnd, APageOverTheMemoryLimitIsAskedAgainOnceATick) {
  // Up to 2.5 GB, well past the limit on any machine.
  server.SetPage("/greedy",
                 "<html><body><script>var held = [];"
                 "function more() { if (held.length >= 40) return;"
                 " var block = new Uint8Array(64 << 20); block.fill(1); held.push(block);"
                 " setTimeout(more, 10); }"
                 "more();</script></body></html>");
  constexpr auto kInterval = 8s;
  StartOn(server.Url("/greedy"), "8");
  const auto started = timed->calls.front();
  double peak_mib = 0;
  PumpUntil(
      [&] {
        for (pid_t pid : testing::DescendantsOf(::getpid())) {
          if (testing::ProcessFile(pid, "comm").rfind("WebKitWebProces", 0) != 0) continue;
          peak_mib = std::max(peak_mib, testing::PssMiB(pid));
        }
        return false;
      },
      2 * kInterval + 6s);
  std::vector<int> per_interval(3);
  for (const auto& when : server.Times("/greedy")) {
    const auto slot = static_cast<size_t>((when - started) / kInterval);
    if (slot < per_interval.size()) ++per_interval[slot];
  }
  std::printf(
      "page over the memory limit: loads per interval %d, %d, %d; its process's peak PSS %.0f "
      "MiB\n",
      per_interval[0], per_interval[1], per_interval[2], peak_mib);
  EXPECT_EQ(per_interval[0], 2) << "Start's load and one asked again in a fresh process";
  for (int loads : per_interval) EXPECT_LE(loads, 2);
  EXPECT_EQ(form->Variables().RefreshCount, 2);  // loads asked again are no ticks
  // Ended soon after passing its limit (1 GB at most), not a second later.
  EXPECT_LT(peak_mib, 1.5 * 1024);
  StopAndSettle("/greedy");
}

// The title the pane shows once it is `wanted`'s, or "" after `within`.
std::string TitleOnceItIs(Form1* form, const std::function<bool(const std::string&)>& wanted,
                          std::chrono::milliseconds within) {
  std::string title;
  PumpUntil(
      [&] {
        title = form->WebBrowser1()->Title().utf8_string();
        return wanted(title);
      },
      within);
  return wanted(title) ? title : std::string();
}

// A dashboard read from across the room: Ctrl with plus, minus and 0, and
// Ctrl with the wheel, zoom the page, and the zoom holds across the reloads.
TEST_F(PageEndToEnd, TheKeysAndTheWheelZoomThePageAcrossTheReloads) {
  // The page's width in its own pixels, which zooming in makes fewer.
  server.SetPage("/zoom",
                 "<html><head><script>document.title = 'w' + window.innerWidth + '-' + "
                 "Math.random();</script></head><body>dashboard</body></html>");
  StartOn(server.Url("/zoom"), "1");
  auto width_after_a_reload = [&] {
    const int loads = server.Count("/zoom");
    const std::string before = form->WebBrowser1()->Title().utf8_string();
    PumpUntil([&] { return server.Count("/zoom") > loads; }, 5s);
    const std::string title = TitleOnceItIs(
        form, [&](const std::string& t) { return t != before && !t.empty(); }, 5s);
    return title.size() > 1 ? std::stoi(title.substr(1)) : 0;
  };
  const int plain = width_after_a_reload();
  ASSERT_GT(plain, 0);
  testing::ClickOn(form->WebBrowser1()->Window());  // the page has the keyboard
  const struct {
    const char* what;
    std::vector<std::string> xdotool;
    int compared;  // -1 narrower than plain, 0 as plain, 1 wider
  } steps[] = {
      {"Ctrl+plus", {"key", "ctrl+plus"}, -1},
      {"Ctrl+0", {"key", "ctrl+0"}, 0},
      {"Ctrl+minus", {"key", "ctrl+minus"}, 1},
      {"Ctrl+0 again", {"key", "ctrl+0"}, 0},
      {"Ctrl+wheel up", {"keydown", "ctrl", "click", "4", "keyup", "ctrl"}, -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), step.xdotool.begin(), step.xdotool.end());
    testing::Capture(command);
    width_after_a_reload();
    const int width = width_after_a_reload();  // and it holds for the next
    if (step.compared < 0) {
      EXPECT_LT(width, plain * 0.95);
    } else if (step.compared == 0) {
      EXPECT_EQ(width, plain);
    } else {
      EXPECT_GT(width, plain * 1.05);
    }
  }
  StopAndSettle("/zoom");
}

// A queue page that beeps: its sound plays as it loads, at every reload,
// with no click first. The page tells what its browser allows it.
TEST_F(PageEndToEnd, APagesSoundPlaysAsItLoads) {
  server.SetPage("/beep", R"(<html><head><script>
var context = new AudioContext(), played = 'pending';
var sound = new Audio('data:audio/wav;base64,UklGRiwAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQgAAAAAAAAAAAAAAA==');
sound.play().then(function() { played = 'played'; }, function(e) { played = e.name; });
setTimeout(function() { document.title = 'sound ' + context.state + ' ' + played; }, 1500);
</script></head><body>queue</body></html>)");
  StartOn(server.Url("/beep"), "3");
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    const int loads = server.Count("/beep");
    const std::string title = TitleOnceItIs(
        form, [](const std::string& t) { return t.rfind("sound ", 0) == 0; }, 6s);
    ASSERT_FALSE(title.empty()) << "the page said nothing";
    EXPECT_EQ(title.find("suspended"), std::string::npos) << title;
    EXPECT_EQ(title.find("NotAllowedError"), std::string::npos) << title;
    // The next reload's page.
    PumpUntil([&] { return server.Count("/beep") > loads; }, 5s);
    PumpUntil([&] { return form->WebBrowser1()->Title().empty(); }, 2s);
  }
  StopAndSettle("/beep");
}

// A load that fails shows why, in Chinese, and the next tick tries again.
TEST_F(PageEndToEnd, AFailedLoadSaysWhyInChineseAndTheTicksGoOn) {
  server.SetPage("/page", "<html><head><title>up</title></head></html>");
  server.Refuse();
  StartOn(server.Url("/page"), "1");
  const std::string title = TitleOnceItIs(
      form, [](const std::string& t) { return t == "无法访问此网页"; }, 10s);
  EXPECT_EQ(title, "无法访问此网页") << form->WebBrowser1()->Title().utf8_string();
  // Up again: the next tick loads the page itself.
  server.Resume();
  EXPECT_EQ(TitleOnceItIs(
                form, [](const std::string& t) { return t == "up"; }, 5s),
            "up");
  testing::ClickOn(form->CmdCancel());
}

// A NAS's own certificate: the pane says what is wrong with it, in Chinese,
// and offers to go on to that host; taken, the page loads, and so does every
// reload of the run.
TEST_F(PageEndToEnd, AnUntrustedCertificateCanBeAcceptedForTheRun) {
  testing::TempDir tls;
  const auto key = tls.path() / "key.pem", certificate = tls.path() / "cert.pem";
  testing::Capture({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", key.string(), "-out",
                    certificate.string()});
  ASSERT_TRUE(std::filesystem::exists(certificate)) << "openssl made no certificate";
  // A small HTTPS server: it counts the requests for its page in a file.
  const auto port_file = tls.path() / "port", hits = tls.path() / "hits";
  const std::string script = R"(
import http.server, ssl, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[3], 'a') as f: f.write(self.path + '\n')
        body = b'<html><head><title>nas</title></head><body>ok</body></html>'
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a): pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.load_cert_chain(sys.argv[1], sys.argv[2])
s.socket = c.wrap_socket(s.socket, server_side=True)
open(sys.argv[4], 'w').write(str(s.server_address[1]))
s.serve_forever()
)";
  const pid_t python = ::fork();
  if (python == 0) {
    ::execlp("python3", "python3", "-c", script.c_str(), certificate.c_str(), key.c_str(),
             hits.c_str(), port_file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{python};
  ASSERT_TRUE(PumpUntil([&] { return !testing::ReadBytes(port_file).empty(); }, 10s));
  const std::string url = "https://127.0.0.1:" + testing::ReadBytes(port_file) + "/nas";
  auto loaded = [&] {
    const std::string all = testing::ReadBytes(hits);
    return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
  };
  StartOn(url, "2");
  EXPECT_EQ(TitleOnceItIs(
                form, [](const std::string& t) { return t == "此网站的证书不受信任"; }, 10s),
            "此网站的证书不受信任");
  EXPECT_EQ(loaded(), 0) << "a request went out over the untrusted connection";
  // By keyboard: into the page, Tab to its one link, Return.
  testing::ClickOn(form->WebBrowser1()->Window());
  testing::PressKey("Tab");
  testing::PressKey("Return");
  EXPECT_EQ(TitleOnceItIs(
                form, [](const std::string& t) { return t == "nas"; }, 10s),
            "nas");
  const int after_going_on = loaded();
  EXPECT_GE(after_going_on, 1);
  // And the reloads load it too.
  EXPECT_TRUE(PumpUntil([&] { return loaded() >= after_going_on + 2; }, 8s)) << loaded();
  testing::ClickOn(form->CmdCancel());
}

// The text fields of the login prompt the engine draws over the page: the
// user's name, then the password. Only the newest prompt's are mapped.
std::vector<GtkWidget*> PromptFields(wxWindow* pane) {
  std::vector<GtkWidget*> found;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_ENTRY(widget) && gtk_widget_get_mapped(widget)) found.push_back(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
        },
        &walk);
  };
  walk(pane->GetHandle());
  // The user's name first, then the password, which shows no text.
  std::stable_partition(found.begin(), found.end(), [](GtkWidget* field) {
    return gtk_entry_get_visibility(GTK_ENTRY(field));
  });
  return found;
}

// A router's status page behind HTTP basic authentication: the engine's
// prompt is filled and sent from the keyboard (Tab moves inside it, Return
// sends it), a tick while it is being filled doesn't wipe it, and once
// accepted the credentials serve every reload of the run.
TEST_F(PageEndToEnd, ALoginPromptIsFilledFromTheKeyboardAndServesTheReloads) {
  server.SetPage("/router", "<html><head><title>router</title></head><body>up</body></html>");
  server.RequireLogin("/router", "admin:s3cret");
  const std::string url = server.Url("/router");
  StartOn(url, "2");
  std::vector<GtkWidget*> fields;
  ASSERT_TRUE(PumpUntil(
      [&] { return (fields = PromptFields(form->WebBrowser1()->Window())).size() >= 2; }, 10s))
      << "no login prompt";
  // Nobody is filling it: the next tick loads the page, and draws it afresh.
  const int asked = server.Count("/router 401");
  ASSERT_TRUE(PumpUntil([&] { return server.Count("/router 401") > asked; }, 5s));
  ASSERT_TRUE(PumpUntil(
      [&] { return (fields = PromptFields(form->WebBrowser1()->Window())).size() >= 2; }, 5s));
  // The user puts the cursor into the name field, types, and takes a while:
  // ticks come and go meanwhile.
  gtk_widget_grab_focus(fields[0]);
  testing::Capture({"xdotool", "type", "--delay", "40", "admin"});
  const int refused = server.Count("/router 401");
  testing::Pump(4500ms);
  EXPECT_EQ(server.Count("/router 401"), refused) << "a tick reloaded the page under the prompt";
  testing::PressKey("Tab");
  testing::Pump(200ms);
  testing::Capture({"xdotool", "type", "--delay", "40", "s3cret"});
  testing::Pump(300ms);
  testing::PressKey("Return");
  EXPECT_EQ(TitleOnceItIs(
                form, [](const std::string& t) { return t == "router"; }, 10s),
            "router");
  // Nothing typed reached the address box.
  EXPECT_EQ(form->Combo1()->GetValue().utf8_string(), url);
  // The next reloads are let in with the same login.
  const int let_in = server.Count("/router");
  EXPECT_GE(let_in, 1);
  EXPECT_TRUE(PumpUntil([&] { return server.Count("/router") >= let_in + 2; }, 8s))
      << server.Count("/router") << " let in, " << server.Count("/router 401") << " refused";
  testing::ClickOn(form->CmdCancel());
}

// The engine's network processes among this process's descendants.
std::vector<pid_t> NetworkProcesses() {
  std::vector<pid_t> found;
  for (pid_t pid : testing::DescendantsOf(::getpid())) {
    if (testing::ProcessFile(pid, "comm").rfind("WebKitNetwork", 0) == 0) found.push_back(pid);
  }
  return found;
}

// The engine's folder for what pages store.
std::filesystem::path StoreFolder() {
  return std::filesystem::path(g_get_user_data_dir()) / "quillmere";
}

// Bytes in the regular files under `folder`.
std::uintmax_t BytesUnder(const std::filesystem::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored)) bytes += it->file_size(ignored);
  }
  return bytes;
}

// A page that stores without end, as a careless offline cache does, in 16
// MB blocks into IndexedDB, up to 2 GB a load. Each load says how many blocks
// it finds, then stores, saying so for each block and why one was refused.
std::string HoardingPage(const char* block) {
  return std::string(R"(<html><body><script>
var open = indexedDB.open("hoard", 1);
open.onupgradeneeded = function() { open.result.createObjectStore("blocks"); };
open.onsuccess = function() {
  var db = open.result, n = 0;
  var held = db.transaction("blocks").objectStore("blocks").count();
  held.onsuccess = function() {
    fetch("/held/" + held.result);
    (function more() {
      if (++n > 128) return;
      var block = new Uint8Array(16 << 20); block.fill(n);
      var put = db.transaction("blocks", "readwrite");
      put.objectStore("blocks").put()") +
         block + R"(, Date.now() + "-" + n);
      put.oncomplete = function() { fetch("/stored"); setTimeout(more, 0); };
      put.onabort = function() { fetch("/refused/" + (put.error ? put.error.name : "")); };
    })();
  };
};
</script></body></html>)";
}

// What the page stores is kept on disk up to the site's share; past it the
// page gets the engine's quota error, and the reloads go on. The network
// process doesn't hold it, and a new one finds it. (After a refusal the
// engine leaves that database waiting until its network process is started
// again, so the blocks are counted by a load after that.)
TEST_F(PageEndToEnd, WhatAPageStoresIsKeptOnDiskUpToTheSitesShare) {
  server.SetPage("/hoard", HoardingPage("block"));
  const std::string refused = "/refused/QuotaExceededError";
  std::set<pid_t> network;
  double peak_mib = 0;
  StartOn(server.Url("/hoard"), "2");
  const bool full = PumpUntil(
      [&] {
        for (pid_t pid : NetworkProcesses()) {
          network.insert(pid);
          peak_mib = std::max(peak_mib, testing::PssMiB(pid));
        }
        return server.Count(refused) >= 1;
      },
      90s);
  const std::uintmax_t on_disk = BytesUnder(StoreFolder());
  std::printf(
      "storing page: %d loads, %d blocks stored, %d refused, peak PSS %.0f MiB, %.0f MiB on disk\n",
      server.Count("/hoard"), server.Count("/stored"), server.Count(refused), peak_mib,
      static_cast<double>(on_disk) / (1 << 20));
  ASSERT_TRUE(full) << server.Count("/hoard") << " loads, " << server.Count("/stored") << " stored";
  // More than the network process may hold, up to the site's 400 MB.
  EXPECT_GT(on_disk, 256u << 20);
  EXPECT_LE(on_disk, 1u << 30);
  EXPECT_LT(peak_mib, 256) << "the network process held what the page stored";
  EXPECT_EQ(network.size(), 1u) << "the network process was replaced";
  // A new network process finds what the old one stored: more than 16
  // blocks, at most the share's 25.
  for (pid_t pid : NetworkProcesses()) ::kill(pid, SIGKILL);
  int held = 0;
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (int n = 128; n > 16 && held == 0; --n) {
          if (server.Count("/held/" + std::to_string(n)) > 0) held = n;
        }
        return held > 0;
      },
      60s))
      << server.Count("/hoard") << " loads";
  EXPECT_LE(held, 25);
  StopAndSettle("/hoard");
}

// The engine doesn't count Blobs against a site's share: a page storing them
// without end has what it stored dropped once past the share, so the store
// stays within its bound on disk, and the reloads go on.
TEST_F(PageEndToEnd, BlobsStoredWithoutEndAreDroppedPastTheSitesShare) {
  server.SetPage("/hoard", HoardingPage("new Blob([block])"));
  std::uintmax_t peak = 0;
  StartOn(server.Url("/hoard"), "2");
  const bool stored = PumpUntil(
      [&] {
        peak = std::max(peak, BytesUnder(StoreFolder()));
        return server.Count("/stored") >= 100 && server.Count("/hoard") >= 3;
      },
      90s);
  std::printf("storing Blobs: %d loads, %d blocks stored, at most %.0f MiB on disk\n",
              server.Count("/hoard"), server.Count("/stored"),
              static_cast<double>(peak) / (1 << 20));
  EXPECT_TRUE(stored) << server.Count("/hoard") << " loads, " << server.Count("/stored")
                      << " stored";
  EXPECT_LE(peak, 1u << 30);
  StopAndSettle("/hoard");
}

// Addresses as they come, pasted from mail and documents: the blanks around
// them and a host with a port but no scheme. Each loads its page, and the box,
// the list, the handlers and url.txt keep it as given.
TEST_F(PageEndToEnd, AddressesAsPastedLoadTheirPageAndAreKeptAsGiven) {
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const struct {
    std::string given, path;
  } cases[] = {
      {host + "/bare", "/bare"},
      {" " + server.Url("/lead"), "/lead"},
      {"\t" + server.Url("/tab"), "/tab"},
      {server.Url("/trail") + " \t", "/trail"},
      {"  " + host + "/bare-lead", "/bare-lead"},
  };
  testing::TypeInto(form->Text1(), "0");
  std::string kept;
  size_t entries = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const wxString given = wxString::FromUTF8(c.given);
    form->Combo1()->SetValue(given);  // as a paste leaves it
    timed->addresses.clear();
    testing::ClickOn(form->CmdOK());
    EXPECT_TRUE(PumpUntil([&] { return server.Count(c.path) == 1; }, 5s)) << server.Count(c.path);
    EXPECT_EQ(form->Combo1()->GetValue(), given);
    ASSERT_EQ(form->Combo1()->GetCount(), ++entries);
    EXPECT_EQ(form->Combo1()->GetString(entries - 1), given);
    ASSERT_EQ(timed->addresses.size(), 1u);
    EXPECT_EQ(timed->addresses[0], given.ToStdWstring());  // the handlers see it as given
    testing::ClickOn(form->CmdCancel());
    kept += c.given + "\r\n";
  }
  EXPECT_EQ(testing::ReadBytes(dir.path() / "url.txt"), kept);
}

// Kept under a code page that lacks some of its characters, an address's
// line in url.txt asks the server for the same page after a restart.
TEST_F(PageEndToEnd, ASavedLineReopensTheSamePageUnderACodePageThatLacksItsCharacters) {
  if (!testing::LocaleAvailable("zh_CN.GBK")) GTEST_SKIP() << "zh_CN.GBK not generated";
  testing::ScopedLocale gbk("zh_CN.GBK");
  const std::wstring path = L"/简体繁體😀𠀀€";
  // The engine sends what isn't ASCII as UTF-8 percent-escapes.
  const std::string requested =
      PercentEscapeUtf8(path, [](unsigned char byte) { return byte < 0x80; });
  testing::TypeInto(form->Text1(), "0");
  form->Combo1()->SetValue(wxString::FromUTF8("http://127.0.0.1:" + std::to_string(server.port())) +
                           wxString(path));
  testing::ClickOn(form->CmdOK());
  ASSERT_TRUE(PumpUntil([&] { return server.Count(requested) == 1; }, 5s))
      << requested << ": " << server.Count(requested);
  testing::ClickOn(form->CmdCancel());

  // The program again, on the same url.txt: pick the saved line and start.
  form->Destroy();
  ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5s));
  timed = nullptr;
  form = new Form1(dir.path() / "url.txt");
  form->RaiseLoad();
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->IsShownOnScreen(); }));
  ASSERT_EQ(form->Combo1()->GetCount(), 1u);
  form->Combo1()->SetSelection(0);
  testing::TypeInto(form->Text1(), "0");
  testing::ClickOn(form->CmdOK());
  EXPECT_TRUE(PumpUntil([&] { return server.Count(requested) == 2; }, 5s))
      << "the saved line " << form->Combo1()->GetValue() << " asked for another page";
}

TEST_F(PageEndToEnd, ALocalFilesPathOpensAndIsKeptAsTyped) {
  // The page asks the server for an image, so its showing is counted there.
  const auto folder = dir.path() / "我的 pages";
  std::filesystem::create_directories(folder);
  const auto page = folder / "page #1.html";
  testing::WriteBytes(page,
                      "<html><body><img src=\"" + server.Url("/from-file") + "\"></body></html>");
  const std::string typed = page.string();
  StartOn(typed, "0");
  EXPECT_TRUE(PumpUntil([&] { return server.Count("/from-file") == 1; }, 5s));
  EXPECT_EQ(form->Combo1()->GetValue(), wxString::FromUTF8(typed));
  // In url.txt as typed, in the code page.
  EXPECT_EQ(testing::ReadBytes(dir.path() / "url.txt"),
            NarrowCodec().Encode(wxString::FromUTF8(typed).ToStdWstring()) + "\r\n");
}

// A drag source of the test's own: a window that offers a link, as a
// browser's address bar or a file manager does.
class LinkToDrag {
 public:
  explicit LinkToDrag(const std::string& uri) : uri_(uri) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* handle = gtk_button_new_with_label("link");
    gtk_container_add(GTK_CONTAINER(window_), handle);
    static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0},
                                              {const_cast<gchar*>("UTF8_STRING"), 0, 1},
                                              {const_cast<gchar*>("text/plain"), 0, 1}};
    gtk_drag_source_set(handle, GDK_BUTTON1_MASK, kTargets, 3,
                        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(handle, "drag-data-get", G_CALLBACK(OnDataGet), this);
    gtk_window_set_default_size(GTK_WINDOW(window_), 120, 60);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    gtk_widget_show_all(window_);
    PumpUntil([&] { return gtk_widget_get_mapped(handle); }, 5s);
    testing::Pump(300ms);
  }
  ~LinkToDrag() { gtk_widget_destroy(window_); }

  static void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
                        LinkToDrag* self) {
    if (info == 0) {
      gchar* uris[] = {self->uri_.data(), nullptr};
      gtk_selection_data_set_uris(data, uris);
    } else {
      gtk_selection_data_set_text(data, self->uri_.c_str(), -1);
    }
  }
  wxPoint Where() const {
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_), &x, &y);
    return wxPoint(x + 60, y + 30);
  }

 private:
  std::string uri_;
  GtkWidget* window_ = nullptr;
};

// The pane shows only what the program loads: a link dropped on it loads
// nothing, while the address box takes it as text, as entries do.
TEST_F(PageEndToEnd, ALinkDroppedOnThePaneLoadsNothing) {
  LinkToDrag link(server.Url("/dropped"));
  const wxString before = form->WebBrowser1()->Address();
  testing::DragTo(link.Where(), form->Combo1());
  ASSERT_TRUE(PumpUntil([&] { return form->Combo1()->GetValue().Contains("/dropped"); }, 3s))
      << "the drag itself didn't work: " << form->Combo1()->GetValue();
  testing::DragTo(link.Where(), form->WebBrowser1()->Window());
  testing::Pump(2s);
  EXPECT_EQ(server.Count("/dropped"), 0) << "the dropped link was loaded";
  EXPECT_EQ(form->WebBrowser1()->Address(), before);
}

}  // namespace
}  // namespace quill
