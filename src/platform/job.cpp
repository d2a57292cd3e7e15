#include "platform/job.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lifetime.hpp"

namespace qorix::platform {
namespace {

// The signals that stop a job: every one whose default action ends a program and that can be
// caught (the core-dumping and fault signals of a program's own errors aside).
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM,
                                SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
bool leading = false;
volatile std::sig_atomic_t recorded_stop = 0;

extern "C" void record_stop(int signal) {
  if (recorded_stop == 0) recorded_stop = signal;
}

// Only wakes the leader's sleep: the wait itself collects what ended.
extern "C" void child_changed(int) {}

// The stop signals and SIGCHLD.
sigset_t job_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal : kStopSignals) ::sigaddset(&set, signal);
  ::sigaddset(&set, SIGCHLD);
  return set;
}

[[noreturn]] void end_by_recorded_signal() { end_by_signal(recorded_stop); }
StopAction stop_action = end_by_recorded_signal;

// What the leader knows of its children beyond the step it waits for.
struct Children {
  // /proc shows this process's own namespace: its numbers are ours to signal.
  bool proc_is_own = false;
  // Children handed over by whoever exec'ed the leader, not yet reaped.
  std::vector<pid_t> handed_over;
};
Children& known_children() {
  static Children children;
  return children;
}

bool proc_is_own() {
  char target[32];
  const ssize_t length = ::readlink("/proc/self", target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  return std::string(target) == std::to_string(::getpid());
}

// Every child of this process, from the kernel's list of each thread's children, or, where the
// system keeps none, from every process's parent. Only where /proc is this process's own.
std::vector<pid_t> all_children() {
  std::vector<pid_t> found;
  if (!known_children().proc_is_own) return found;
  const std::string self = std::to_string(::getpid());
  std::error_code error;
  bool listed = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream list(task.path() / "children");
    if (!list) continue;
    listed = true;
    for (pid_t pid = 0; list >> pid;) found.push_back(pid);
  }
  if (listed) return found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state, parent;
    if (rest >> state >> parent && parent == self) found.push_back(std::stoi(name));
  }
  return found;
}

bool handed_over(pid_t pid) {
  const auto& list = known_children().handed_over;
  return std::find(list.begin(), list.end(), pid) != list.end();
}

// The leader's children that are the job's: the step's program and what fell to the leader from
// the job's programs.
std::vector<pid_t> job_children() {
  std::vector<pid_t> found = all_children();
  std::erase_if(found, handed_over);
  return found;
}

// A reaped child's number may be given to a new process of the job.
void reaped(pid_t pid) { std::erase(known_children().handed_over, pid); }

void signal_job(pid_t step, int signal) {
  if (step > 0) ::kill(step, signal);
  for (pid_t child : job_children())
    if (child != step) ::kill(child, signal);
}

ProgramEnd end_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {ProgramEnd::How::kExited, info.si_status};
  return {ProgramEnd::How::kSignal, info.si_status};
}

// A step that has a stop signal to end: SIGTERM to its programs at once, SIGKILL after this.
constexpr auto kGraceAfterStop = std::chrono::seconds(3);

// The lock's file in the working folder. A lock on the folder itself would need permission to
// list it, which a folder of mode 0300 does not give.
constexpr const char* kLockName = ".qorix-lock";
struct FolderLock {
  int folder = -1;  // the working folder as it was claimed, whatever the program does later
  int file = -1;
};
FolderLock folder_lock;

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void lead_job() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  for (int signal : kStopSignals) {
    if (ignored_at_start(signal)) continue;
    // The handler only records: the leader's waits act on it. As process 1 of a container the
    // default action would do nothing at all, so the handler is there from the start.
    struct sigaction action {};
    action.sa_handler = record_stop;
    ::sigemptyset(&action.sa_mask);
    // Not restarted: a read or an open of the leader's own that waits ends with an error, so that
    // the stop is seen at the next step at the latest.
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
  }
  const sigset_t signals = job_signals();
  ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
  Children& children = known_children();
  children.proc_is_own = proc_is_own();
  children.handed_over = all_children();
  leading = true;
}

int stop_signal() { return recorded_stop; }

bool leading_job() { return leading; }

void set_stop_action(StopAction action) {
  stop_action = action != nullptr ? action : end_by_recorded_signal;
}

void act_on_stop() {
  if (recorded_stop == 0) return;
  stop_action();
  end_by_recorded_signal();
}

HeldJobSignals::HeldJobSignals() {
  // The sleep ends for SIGCHLD only when it has a handler: at its default action it is discarded.
  struct sigaction old {};
  if (::sigaction(SIGCHLD, nullptr, &old) == 0 && old.sa_handler != child_changed) {
    struct sigaction wake {};
    wake.sa_handler = child_changed;
    ::sigemptyset(&wake.sa_mask);
    wake.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &wake, nullptr);
  }
  const sigset_t signals = job_signals();
  ::sigprocmask(SIG_BLOCK, &signals, &original_);
}

HeldJobSignals::~HeldJobSignals() { ::sigprocmask(SIG_SETMASK, &original_, nullptr); }

void HeldJobSignals::sleep(int descriptor, long long milliseconds) const {
  sigset_t open = original_;
  for (int signal : kStopSignals) ::sigdelset(&open, signal);
  ::sigdelset(&open, SIGCHLD);
  timespec limit{};
  if (milliseconds >= 0) {
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
    limit.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  }
  pollfd input{descriptor, POLLIN, 0};
  ::ppoll(descriptor >= 0 ? &input : nullptr, descriptor >= 0 ? 1 : 0,
          milliseconds >= 0 ? &limit : nullptr, &open);
}

bool wait_for_input(int descriptor) {
  const HeldJobSignals held;
  for (;;) {
    if (recorded_stop != 0) return false;
    pollfd input{descriptor, POLLIN, 0};
    if (::poll(&input, 1, 0) == 1) return true;
    held.sleep(descriptor, -1);
  }
}

bool sleep_unless_stopped(long long milliseconds) {
  using Clock = std::chrono::steady_clock;
  if (!leading) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return true;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  const HeldJobSignals held;
  for (;;) {
    if (recorded_stop != 0) return false;
    const auto now = Clock::now();
    if (now >= deadline) return true;
    held.sleep(-1, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
  }
}

ProgramEnd wait_for_step(pid_t step, const HeldJobSignals& held) {
  using Clock = std::chrono::steady_clock;
  std::optional<ProgramEnd> end;
  bool asked_to_end = false, killed = false;
  Clock::time_point deadline;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) != 0) {
      if (errno == EINTR) continue;
      // No child at all.
      return end.value_or(ProgramEnd{ProgramEnd::How::kNotStarted, errno});
    }
    if (info.si_pid != 0) {
      if (info.si_pid == step) end = end_of(info);
      reaped(info.si_pid);
      continue;
    }
    long long sleep_for = -1;
    if (end) {
      // The programs the step left, and those that fall to the leader as these end. Without a
      // /proc of its own the leader sees none of them: their parent-death signals end them.
      const std::vector<pid_t> left = job_children();
      if (left.empty()) return *end;
      for (pid_t child : left) ::kill(child, SIGKILL);
    } else if (stop_signal() != 0) {
      const auto now = Clock::now();
      if (!asked_to_end) {
        signal_job(step, SIGTERM);
        // A program stopped from the terminal (Ctrl-Z) takes the request only when it goes on.
        signal_job(step, SIGCONT);
        asked_to_end = true;
        deadline = now + kGraceAfterStop;
      }
      if (!killed && now >= deadline) {
        signal_job(step, SIGKILL);
        killed = true;
      }
      if (!killed)
        sleep_for = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    }
    held.sleep(-1, sleep_for);
  }
}

bool claim_working_folder() {
  if (folder_lock.file >= 0) return true;
  const int folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return true;
  // A job that ends removes the file while it still holds the lock; one that opened the file just
  // before that holds a lock on a removed file, sees it and tries again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int file =
        ::openat(folder, kLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0) {
      if (errno == EINTR) continue;
      // Nowhere to put the lock: the job cannot write its files here either, and says so itself.
      ::close(folder);
      return true;
    }
    int locked;
    while ((locked = ::flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const bool held_by_another = errno == EWOULDBLOCK;
      ::close(file);
      ::close(folder);
      return !held_by_another;
    }
    struct stat opened, named;
    if (::fstat(file, &opened) == 0 && ::fstatat(folder, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_inode(opened, named)) {
      folder_lock = {folder, file};
      std::atexit(release_working_folder);
      return true;
    }
    ::close(file);
  }
  ::close(folder);
  return true;
}

void release_working_folder() {
  if (folder_lock.file < 0) return;
  ::unlinkat(folder_lock.folder, kLockName, 0);
  ::close(folder_lock.file);
  ::close(folder_lock.folder);
  folder_lock = {};
}

}  // namespace qorix::platform
