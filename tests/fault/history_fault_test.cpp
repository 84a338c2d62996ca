// url.txt under faults, with real files and processes: a full disk, a kill in
// the middle of appending, and two programs appending at once.
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/test_support.h"

// Passed to posix_spawnp so that each child inherits the test's own environment.
extern char** environ;

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Starts a program found on PATH, optionally with its standard error sent to stderr_fd. A failed
// start is recorded as a test failure.
pid_t Spawn(std::vector<std::string> args, int stderr_fd = -1) {
  std::vector<char*> argv;
  // The pointers point into args, which is held by value here, so they stay valid until the spawn
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0) << args[0];
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // Reports a child killed by a signal the way a shell does, as 128 plus the signal number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Splits into lines, each of which must end in CR LF.
std::vector<std::string> WholeLines(const std::string& bytes, std::string* trouble) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    // Bytes after the last CR LF are a cut-off line; they are reported through trouble and not
    // returned. A lone LF stays inside its line.
    if (end == std::string::npos) {
      *trouble = "a part of a line at the end: \"" + bytes.substr(at) + "\"";
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The appending tool takes a file, an address and a line count; its path comes from the build.
const std::string kTool = QUILL_HISTORY_TOOL;

TEST(HistoryFaults, DiskFullLeavesEarlierContentAndWholeLines) {
  TempDir dir;
  const auto mount_point = dir.path() / "disk";
  std::filesystem::create_directory(mount_point);
  const std::string seed = "http://kept.example/\r\nsecond\nthird";
  WriteBytes(dir.path() / "seed", seed);
  const auto err = dir.path() / "stderr";
  const auto out = dir.path() / "after";
  // A 16 KiB tmpfs in a private mount namespace: no root needed outside it.
  const std::string script =
      "mount -t tmpfs -o size=16k quill-test '" + mount_point.string() + "' && cp '" +
      (dir.path() / "seed").string() + "' '" + mount_point.string() + "/url.txt' && { '" + kTool +
      "' '" + mount_point.string() + "/url.txt' http://filling.example/padding-padding 100000 2>'" +
      err.string() + "'; echo $? > '" + dir.path().string() + "/status'; cp '" +
      mount_point.string() + "/url.txt' '" + out.string() + "'; }";
  std::vector<std::string> command = {"unshare", "-m", "sh", "-c", script};
  // Without root, -r maps the user to root in a new user namespace, which lets the mount run
  // there.
  if (::geteuid() != 0) command.insert(command.begin() + 1, "-r");
  const int status = Wait(Spawn(command));
  // A nonzero exit or a missing copy means the mount couldn't be made on this machine, so the test
  // skips rather than fails.
  if (status != 0 || !std::filesystem::exists(out)) {
    GTEST_SKIP() << "no private mount namespace here (unshare exit " << status << ")";
  }
  // The tool must exit with 1 once the 16 KiB disk fills, well before its 100000 lines are
  // written.
  EXPECT_EQ(ReadBytes(dir.path() / "status"), "1\n");
  const std::string message = ReadBytes(err);
  EXPECT_NE(message.find(mount_point.string() + "/url.txt"), std::string::npos) << message;
  EXPECT_NE(message.find("写入"), std::string::npos) << message;
  const std::string after = ReadBytes(out);
  // The seed's lone LF and its unended last line must survive byte for byte.
  ASSERT_EQ(after.substr(0, seed.size()), seed);
  std::string trouble;
  // The seed's last line had no line end; it got one before the first append.
  ASSERT_EQ(after.substr(seed.size(), 2), "\r\n");
  const auto lines = WholeLines(after.substr(seed.size() + 2), &trouble);
  EXPECT_EQ(trouble, "");
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines.front(), "http://filling.example/padding-padding");
  for (const auto& line : lines) EXPECT_EQ(line, "http://filling.example/padding-padding");
}

TEST(HistoryFaults, KilledWhileAppendingLeavesOnlyWholeLines) {
  TempDir dir;
  const auto file = dir.path() / "url.txt";
  const std::string address(300, 'k');  // long lines cross the file's pages often
  for (int round = 0; round < 5; ++round) {
    const pid_t pid = Spawn({kTool, file.string(), address, "100000000"});
    // Waits 100 ms plus 37 ms per round, from 100 to 248 ms, so each kill lands at a different
    // point in the writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 37 * round));
    ::kill(pid, SIGKILL);
    // Checks that the child died by the signal rather than finishing on its own.
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
  }
  std::string trouble;
  const auto lines = WholeLines(ReadBytes(file), &trouble);
  EXPECT_EQ(trouble, "");
  // More than a hundred lines must have been written across the five rounds, and each one must be
  // the whole address.
  EXPECT_GT(lines.size(), 100u);
  for (const auto& line : lines) ASSERT_EQ(line, address);
}

TEST(HistoryFaults, TwoProgramsAppendingAtOnceLoseAndMixNothing) {
  TempDir dir;
  const auto file = dir.path() / "url.txt";
  const std::string a = "http://first.example/" + std::string(100, 'a');
  const std::string b = "http://second.example/" + std::string(100, 'b');
  const pid_t pa = Spawn({kTool, file.string(), a, "1000"});
  // Both tools start before either is waited on, so their appends overlap.
  const pid_t pb = Spawn({kTool, file.string(), b, "1000"});
  EXPECT_EQ(Wait(pa), 0);
  EXPECT_EQ(Wait(pb), 0);
  std::string trouble;
  const auto lines = WholeLines(ReadBytes(file), &trouble);
  EXPECT_EQ(trouble, "");
  // 2000 lines, with 1000 from each tool, means no line was lost or merged with another.
  ASSERT_EQ(lines.size(), 2000u);
  int from_a = 0, from_b = 0;
  for (const auto& line : lines) {
    from_a += line == a;
    from_b += line == b;
  }
  EXPECT_EQ(from_a, 1000);
  EXPECT_EQ(from_b, 1000);
}

}  // namespace
}  // namespace quill
