// Why the engine's processes are weighed here as well as by the engine: the
// engine weighs each of its processes by reading the process's whole memory
// map, so looking every second costs CPU every idle second, and looking at its
// default pace (30 s) lets a careless page take gigabytes between two looks.
// The kernel's own counters (/proc/PID/statm) cost a few microseconds to
// read, so they can be read ten times a second: a page's process is ended
// within a tenth of a second of passing its limit, at no cost worth the name.
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/failure.h"
#include "app/web_engine_webkit.h"

namespace quill {

namespace {

constexpr guint kLookMilliseconds = 100;

// The whole of a small file under /proc; "" when it can't be read.
std::string ProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// Every process below `root`, from the kernel's lists of each thread's
// children: a handful of reads, where walking all of /proc takes hundreds.
void AddDescendants(pid_t root, std::vector<pid_t>& found) {
  const std::string tasks = "/proc/" + std::to_string(root) + "/task/";
  // The engine starts its processes from the main thread; bwrap and the
  // engine's processes have one thread that forks.
  const std::string children = ProcFile(tasks + std::to_string(root) + "/children");
  size_t at = 0;
  while (at < children.size()) {
    size_t used = 0;
    const pid_t pid = static_cast<pid_t>(std::stol(children.substr(at), &used));
    at += used;
    while (at < children.size() && children[at] == ' ') ++at;
    found.push_back(pid);
    AddDescendants(pid, found);
  }
}

// Memory of the process's own that it has touched: resident minus resident
// file pages (shared libraries), in MiB. -1 once the process has gone.
long PrivateResidentMiB(pid_t pid) {
  const std::string statm = ProcFile("/proc/" + std::to_string(pid) + "/statm");
  unsigned long size = 0, resident = 0, shared = 0;
  if (std::sscanf(statm.c_str(), "%lu %lu %lu", &size, &resident, &shared) != 3) return -1;
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  return static_cast<long>((resident - shared) * static_cast<unsigned long>(page_size) >> 20);
}

}  // namespace

struct MemoryWatch::Process {
  pid_t pid;
  int pidfd;  // the process itself, whatever reuses its number later
  guint limit_mib;
  bool page;
};

MemoryWatch::MemoryWatch(std::function<void()> page_over_limit)
    : page_over_limit_(std::move(page_over_limit)) {
  source_ = g_timeout_add(kLookMilliseconds, &MemoryWatch::OnLook, this);
}

MemoryWatch::~MemoryWatch() {
  g_source_remove(source_);
  Forget();
}

void MemoryWatch::Forget() {
  for (const Process& process : processes_) ::close(process.pidfd);
  processes_.clear();
}

gboolean MemoryWatch::OnLook(gpointer data) {
  auto* self = static_cast<MemoryWatch*>(data);
  RunFromC([self] { self->Look(); });
  return G_SOURCE_CONTINUE;
}

void MemoryWatch::Find() {
  Forget();
  std::vector<pid_t> below;
  AddDescendants(::getpid(), below);
  for (pid_t pid : below) {
    const std::string name = ProcFile("/proc/" + std::to_string(pid) + "/comm");
    const bool page = name.rfind("WebKitWebProces", 0) == 0;
    if (!page && name.rfind("WebKitNetworkPr", 0) != 0) continue;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;
    processes_.push_back(
        {pid, pidfd, page ? PageMemoryLimitMegabytes() : kNetworkMemoryLimitMegabytes, page});
  }
}

void MemoryWatch::Look() {
  if (find_) {
    find_ = false;
    Find();
  }
  bool page_over = false;
  for (const Process& process : processes_) {
    const long used = PrivateResidentMiB(process.pid);
    // Gone, or its number taken by another process: the engine has started
    // or will start another, to be found at the next load.
    if (used < 0 || ::syscall(SYS_pidfd_send_signal, process.pidfd, 0, nullptr, 0) != 0) {
      find_ = true;
      continue;
    }
    if (used < static_cast<long>(process.limit_mib)) continue;
    if (process.page) {
      page_over = true;  // ended through the view, which then loads afresh
    } else {
      // The engine starts its network process afresh by itself.
      ::syscall(SYS_pidfd_send_signal, process.pidfd, SIGKILL, nullptr, 0);
      find_ = true;
    }
  }
  if (page_over) {
    find_ = true;
    page_over_limit_();
  }
}

}  // namespace quill
