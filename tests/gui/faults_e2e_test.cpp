// The real window against a web server that fails in every way, and a short
// soak: the reloads keep their cadence, the count keeps counting, the program
// stays up, and the pane shows fresh content once the server is back.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui_support.h"
#include "http_server.h"
#include "live_form.h"
#include "tests/test_support.h"
#include "timed_form.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::PumpUntil;
using testing::TempDir;
using Mode = HttpServer::Mode;

class FaultsEndToEnd : public testing::TimedLiveForm {
 protected:
  // Every load after Start's own came in its own slot: within half an interval
  // of Start + k intervals. (A measure of timing, not a check of it: that is
  // bench/'s job.)
  void ExpectCadence(std::chrono::milliseconds interval) {
    const auto slack = interval / 2;
    ASSERT_FALSE(timed->calls.empty());
    for (size_t k = 1; k < timed->calls.size(); ++k) {
      const auto ideal = timed->calls[0] + static_cast<std::int64_t>(k) * interval;
      const auto off = timed->calls[k] - ideal;
      EXPECT_LT(off, slack) << "load " << k;
      EXPECT_GT(off, -slack) << "load " << k;
    }
  }

  HttpServer server;
};

TEST_F(FaultsEndToEnd, ServerFailuresDoNotStopTheCadenceOrTheCount) {
  StartOn(server.Url(), "1");
  struct Phase {
    const char* name;
    std::function<void()> apply;
  };
  const Phase phases[] = {
      {"refused", [&] { server.Refuse(); }},
      {"answers 500",
       [&] {
         server.Resume();
         server.SetMode(Mode::kError500);
       }},
      {"answers after 3 s", [&] { server.SetMode(Mode::kSlow, 3s); }},
      {"closes mid-response", [&] { server.SetMode(Mode::kCloseMidResponse); }},
  };
  testing::Pump(1500ms);
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    phase.apply();
    const int before = form->Variables().RefreshCount;
    testing::Pump(3s);
    // Three more ticks, give or take the one at the edge.
    EXPECT_GE(form->Variables().RefreshCount, before + 2);
    EXPECT_LE(form->Variables().RefreshCount, before + 4);
    // Shown, the page answered or not, 50 ms after the tick at the latest.
    EXPECT_TRUE(PumpUntil([&] { return CountShown(); }, 1s)) << form->Label3()->GetLabel();
  }
  server.SetMode(Mode::kNormal);
  testing::Pump(2500ms);
  ExpectCadence(1000ms);
  EXPECT_EQ(form->Variables().RefreshCount + 1, static_cast<int>(timed->calls.size()));
  // Fresh content: the page the server served last is the one on show.
  EXPECT_TRUE(PumpUntil(
      [&] { return form->WebBrowser1()->Title() == "page " + std::to_string(server.Served()); },
      3s))
      << form->WebBrowser1()->Title() << " vs " << server.Served();
}

TEST_F(FaultsEndToEnd, WebProcessKilledMidRunIsReplaced) {
  StartOn(server.Url(), "0.2");
  ASSERT_TRUE(PumpUntil([&] { return server.Count() >= 3; }, 10s));
  int killed = 0;
  for (pid_t pid : testing::DescendantsOf(::getpid())) {
    const std::string cmd = testing::ProcessFile(pid, "cmdline");
    if (cmd.find("WebKitWebProcess") != std::string::npos && cmd.rfind("/usr/bin/bwrap", 0) != 0) {
      killed += ::kill(pid, SIGKILL) == 0;
    }
  }
  ASSERT_GT(killed, 0);
  const int loads = server.Count();
  const int count = form->Variables().RefreshCount;
  // The engine starts a new web process for the next load; the program stays
  // up and goes on counting and loading.
  EXPECT_TRUE(PumpUntil([&] { return server.Count() >= loads + 5; }, 10s)) << server.Count();
  EXPECT_GE(form->Variables().RefreshCount, count + 5);
}

// 500 reloads at 0.02 s; QUILL_SOAK_RELOADS=10000 (./quill.sh soak) for the
// long one, which also prints the memory of the process tree.
TEST_F(FaultsEndToEnd, ShortSoakCountsEveryReload) {
  const char* env = std::getenv("QUILL_SOAK_RELOADS");
  const int reloads = env != nullptr ? std::max(200, std::atoi(env)) : 500;
  StartOn(server.Url(), "0.02");
  ASSERT_TRUE(PumpUntil([&] { return form->Variables().RefreshCount >= 100; }, 60s));
  const double early_mib = testing::ProcessTreePssMiB();
  ASSERT_TRUE(PumpUntil([&] { return form->Variables().RefreshCount >= reloads; },
                        std::chrono::seconds(reloads / 10 + 60)));
  const double late_mib = testing::ProcessTreePssMiB();
  // The count is exact: one per load after Start's own, at this very moment.
  const int count = form->Variables().RefreshCount;
  EXPECT_EQ(static_cast<int>(timed->calls.size()) - 1, count);
  // And shown: a tick's count is drawn once its page is answered, or 50 ms on.
  EXPECT_TRUE(PumpUntil([&] { return CountShown(); }, 1s)) << form->Label3()->GetLabel();
  testing::ClickOn(form->CmdCancel());
  const int ticks = static_cast<int>(timed->calls.size()) - 1;
  EXPECT_EQ(form->Label3()->GetLabel(), "");
  testing::Pump(500ms);
  EXPECT_EQ(static_cast<int>(timed->calls.size()), ticks + 1) << "a load after Stop";
  // The server saw them, bar loads the engine dropped for the next one 20 ms
  // on (few on a quiet machine, more on a busy one).
  EXPECT_GE(server.Count(), (ticks + 1) / 2);
  std::printf("soak: %d reloads; PSS of the process tree %.1f MiB after 100, %.1f MiB at the end\n",
              count, early_mib, late_mib);
}

TEST_F(FaultsEndToEnd, TypedAddressesNeverChangeWhichFileIsWritten) {
  const auto before = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      names.push_back(e.path().string());
    }
    return names;
  }();
  testing::TypeInto(form->Text1(), "0");
  timed->addresses.clear();
  const std::string tricky[] = {"../../etc/url.txt", "/tmp/x; rm -rf /", "file:///etc/passwd",
                                "%2e%2e/%2e%2e/owned", ""};
  for (const auto& address : tricky) {
    testing::TypeInto(form->Combo1(), address);
    testing::ClickOn(form->CmdOK());
    testing::ClickOn(form->CmdCancel());
  }
  std::vector<std::string> after;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    after.push_back(e.path().string());
  }
  EXPECT_EQ(after, before);  // url.txt was there already: no file came or went
  std::string expected;
  for (const auto& address : tricky) expected += address + "\r\n";
  EXPECT_EQ(testing::ReadBytes(dir.path() / "url.txt"), expected);
  // The browser was given each address exactly as typed.
  ASSERT_EQ(timed->addresses.size(), std::size(tricky));
  for (size_t i = 0; i < std::size(tricky); ++i) {
    EXPECT_EQ(timed->addresses[i], wxString(tricky[i]).ToStdWstring());
  }
}

}  // namespace
}  // namespace quill
