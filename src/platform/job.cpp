#include "platform/job.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/lifetime.hpp"

namespace qorix::platform {
namespace {

// The signals that stop a job: every one whose default action ends a program and that can be
// caught (the core-dumping and fault signals of a program's own errors aside).
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM,
                                SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
bool driving = false;
volatile std::sig_atomic_t recorded_stop = 0;

extern "C" void record_stop(int signal) {
  if (recorded_stop == 0) recorded_stop = signal;
}

// Only wakes the driver's or the keeper's sleep: the wait itself collects what ended.
extern "C" void child_changed(int) {}

// A sleep ends for SIGCHLD only when it has a handler: at its default action it is discarded.
void wake_on_child_changes() {
  struct sigaction old {};
  if (::sigaction(SIGCHLD, nullptr, &old) == 0 && old.sa_handler == child_changed) return;
  struct sigaction wake {};
  wake.sa_handler = child_changed;
  ::sigemptyset(&wake.sa_mask);
  wake.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &wake, nullptr);
}

sigset_t stop_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal : kStopSignals) ::sigaddset(&set, signal);
  return set;
}

// The stop signals and SIGCHLD.
sigset_t job_signals() {
  sigset_t set = stop_signals();
  ::sigaddset(&set, SIGCHLD);
  return set;
}

[[noreturn]] void end_by_recorded_signal() { end_by_signal(recorded_stop); }

// At the driver's exit (its return from main, or std::exit), the last place a stop is seen: one
// recorded since its last wait, or held back just now, ends it by the signal after all; from here
// on a stop signal takes its default action and ends it at once. As process 1, where the default
// action does nothing, one that comes in the last instant of the exit is lost with it.
void end_by_late_stop() {
  const sigset_t stops = stop_signals();
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  int signal = recorded_stop;
  sigset_t pending;
  if (signal == 0 && ::sigpending(&pending) == 0) {
    for (int candidate : kStopSignals)
      if (signal == 0 && ::sigismember(&pending, candidate) == 1 && !ignored_at_start(candidate)) signal = candidate;
  }
  if (signal != 0) end_by_signal(signal);
  if (::getpid() == 1) return;
  for (int candidate : kStopSignals)
    if (!ignored_at_start(candidate)) ::signal(candidate, SIG_DFL);
  ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}
StopAction stop_action = end_by_recorded_signal;
bool stops_recorded = false;

// Reaps every child of this process that has ended; returns the end of `watched` (the driver's
// keeper of the running step, the keeper's step) when it is among them. The others are only
// collected: nobody waits for them.
std::optional<ProgramEnd> reap_ended_children(pid_t watched = 0) {
  std::optional<ProgramEnd> watched_end;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) != 0) {
      if (errno == EINTR) continue;
      return watched_end;  // no child at all
    }
    if (info.si_pid == 0) return watched_end;
    if (watched > 0 && info.si_pid == watched) watched_end = end_of(info);
  }
}

// Sleeps with only the signals of `open` let through until one is handled, the descriptor (when
// not -1) has input or is at its end, or the time (when not negative, in milliseconds) is up.
void sleep_letting_through(const sigset_t& open, int descriptor, long long milliseconds) {
  timespec limit{};
  if (milliseconds >= 0) {
    limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
    limit.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  }
  pollfd input{descriptor, POLLIN, 0};
  ::ppoll(descriptor >= 0 ? &input : nullptr, descriptor >= 0 ? 1 : 0,
          milliseconds >= 0 ? &limit : nullptr, &open);
}

// A step that has a stop to end: SIGTERM to its programs at once, SIGKILL after this.
constexpr auto kGraceAfterStop = std::chrono::seconds(3);

// The keeper of one step, in the keeper's own process: its children are the step's program and
// whatever the step left, which falls to the keeper as the step's subreaper. It alone reaps them,
// so a number it signals is never another's. It writes nothing of the driver's memory that it
// need not: every page it writes is copied for it.
class StepKeeper {
 public:
  StepKeeper(pid_t step, int stop_channel)
      : step_(step), stop_channel_(stop_channel), proc_is_own_(proc_is_own()) {}

  // How the step's program ended: by itself, or, once the driver asks for a stop, after SIGTERM
  // and, at the end of the grace period, SIGKILL.
  ProgramEnd wait_for_step() {
    while (!reap() && !stop_asked()) sleep(-1);
    if (step_end_) return *step_end_;
    signal_step(SIGTERM);
    // A program stopped from the terminal (Ctrl-Z) takes the request only when it goes on.
    signal_step(SIGCONT);
    const auto deadline = Clock::now() + kGraceAfterStop;
    for (auto now = Clock::now(); !reap() && now < deadline; now = Clock::now())
      sleep(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    if (step_end_) return *step_end_;
    signal_step(SIGKILL);
    while (!reap()) sleep(-1);
    return *step_end_;
  }

  // Kills what the step left and reaps it, along with what falls to the keeper as those end.
  // Without a /proc of its own the keeper sees none of them: their parent-death signals end them.
  void end_leftovers() {
    for (;;) {
      reap();
      bool left = false;
      for_each_child([&](pid_t child) {
        ::kill(child, SIGKILL);
        left = true;
      });
      if (!left) return;
      sleep(-1);
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Reaps every child that has ended; true once the step's program has.
  bool reap() {
    if (const auto end = reap_ended_children(step_)) step_end_ = end;
    return step_end_.has_value();
  }

  // The driver writes to the channel when the job has a stop (and the channel ends if the driver
  // does, though the keeper's parent-death signal comes first).
  bool stop_asked() {
    if (!stop_asked_) {
      pollfd channel{stop_channel_, POLLIN, 0};
      stop_asked_ = ::poll(&channel, 1, 0) == 1;
    }
    return stop_asked_;
  }

  // Until a child changes, the driver asks for a stop (while it has not), or the time is up.
  void sleep(long long milliseconds) const {
    sigset_t open;
    ::sigemptyset(&open);
    sleep_letting_through(open, stop_asked_ ? -1 : stop_channel_, milliseconds);
  }

  // The step's program, while it is not reaped, and everything else of the keeper's.
  void signal_step(int signal) const {
    if (!step_end_) ::kill(step_, signal);
    for_each_child([&](pid_t child) {
      if (child != step_) ::kill(child, signal);
    });
  }

  // Every child of the keeper, from the kernel's list of its children (read into a buffer of its
  // own, so that nothing is allocated), or, where the system keeps none, from every process's
  // parent. Only where /proc is the keeper's own: numbers read from another namespace's /proc may
  // name anyone.
  template <class Action>
  void for_each_child(Action action) const {
    if (!proc_is_own_) return;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(::getpid()));
    const int list = ::open(path, O_RDONLY | O_CLOEXEC);
    if (list < 0) return for_each_child_by_parent(action);
    char buffer[1024];
    pid_t pid = 0;
    for (ssize_t got; (got = ::read(list, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
      for (ssize_t k = 0; k < got; ++k) {
        if (buffer[k] >= '0' && buffer[k] <= '9') {
          pid = pid * 10 + (buffer[k] - '0');
        } else if (pid > 0) {
          action(pid);
          pid = 0;
        }
      }
    }
    if (pid > 0) action(pid);
    ::close(list);
  }

  template <class Action>
  void for_each_child_by_parent(Action action) const {
    const std::string self = std::to_string(::getpid());
    std::error_code error;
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
      if (rest >> state >> parent && parent == self) action(std::stoi(name));
    }
  }

  static bool proc_is_own() {
    char target[32], self[32];
    const ssize_t length = ::readlink("/proc/self", target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    std::snprintf(self, sizeof self, "%d", static_cast<int>(::getpid()));
    return std::strcmp(target, self) == 0;
  }

  const pid_t step_;
  const int stop_channel_;
  const bool proc_is_own_;
  std::optional<ProgramEnd> step_end_;
  bool stop_asked_ = false;
};

// The name the keeper goes by in `ps`, so that nobody takes it for the driver.
constexpr const char kKeeperName[] = "Qorix-keeper";

// The driver of the keeper's step, for the keeper's handler of the stop signals.
pid_t kept_for = 0;

// A stop signal sent to the keeper is the job's, as if sent to the driver: it goes on to the driver
// at once, whose stop then reaches the step through the keeper like any other. Ctrl-C reaches both
// and is still one stop: the driver takes only its first. A driver that has ended is not the
// keeper's parent any more, and its number may be another's.
extern "C" void pass_stop_to_driver(int signal) {
  const int saved = errno;
  if (::getppid() == kept_for) ::kill(kept_for, signal);
  errno = saved;
}

// The keeper's own handlers: its sleep wakes when a child changes, and a stop signal goes on to
// the driver (but one that was ignored when the driver began, which stays ignored).
void handle_keeper_signals(pid_t driver) {
  kept_for = driver;
  wake_on_child_changes();
  struct sigaction action {};
  action.sa_handler = pass_stop_to_driver;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals)
    if (!ignored_at_start(signal)) ::sigaction(signal, &action, nullptr);
  // Only SIGCHLD is held back, and let through by the sleep: a stop signal goes on at once.
  sigset_t child;
  ::sigemptyset(&child);
  ::sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &child, nullptr);
}

// The keeper's whole life, in the child the driver forked for the step. The driver has no threads
// of its own, so the keeper may use the C++ library freely; it ends by _exit, so that nothing of
// the driver's (its buffers, its exit handlers, the folder's lock) is run twice.
[[noreturn]] void keep_step(const PreparedProgram& program, int stop_channel, int report, pid_t driver) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (::getppid() != driver) ::_exit(127);
  ::prctl(PR_SET_NAME, kKeeperName, 0, 0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  handle_keeper_signals(driver);
  // The only thing that can throw here is the C++ library running out of memory.
  ProgramEnd end{ProgramEnd::How::kNotStarted, ENOMEM};
  try {
    const Launch launch = program.launch();
    end = launch.failure;
    if (launch.pid > 0) {
      StepKeeper keeper(launch.pid, stop_channel);
      end = keeper.wait_for_step();
      keeper.end_leftovers();
    }
  } catch (...) {
  }
  (void)!::write(report, &end, sizeof end);
  ::_exit(0);
}

// The lock's file in the working folder. A lock on the folder itself would need permission to
// list it, which a folder of mode 0300 does not give.
struct FolderLock {
  int folder = -1;  // the working folder as it was claimed, whatever the program does later
  int file = -1;
};
FolderLock folder_lock;
int claim_error = 0;

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void release_working_folder() {
  if (folder_lock.file < 0) return;
  ::unlinkat(folder_lock.folder, kFolderLockName, 0);
  ::close(folder_lock.file);
  ::close(folder_lock.folder);
  folder_lock = {};
}

// One attempt at the lock's file; nullopt when a job removed it just as this one locked it.
std::optional<FolderClaim> try_to_claim(int folder) {
  // Something of the user's at the name is left alone: a device is never even opened.
  struct stat named;
  if (::fstatat(folder, kFolderLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(named.st_mode))
    return FolderClaim::kNameTaken;
  int file;
  while ((file = ::openat(folder, kFolderLockName,
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644)) < 0 &&
         errno == EINTR) {
  }
  if (file < 0) {
    const int error = errno;
    // A link, a folder or a socket put there since the look above.
    if (error == ELOOP || error == EISDIR || error == ENXIO) return FolderClaim::kNameTaken;
    // A lock's file that is there but not open to this user: the folder may well be writable.
    if ((error == EACCES || error == EPERM) &&
        ::fstatat(folder, kFolderLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode))
      return named.st_uid == ::geteuid() ? FolderClaim::kLockNotReadable : FolderClaim::kAnotherUsersLock;
    claim_error = error;
    return FolderClaim::kCannotCreate;
  }
  struct stat opened;
  if (::fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(file);
    return FolderClaim::kNameTaken;
  }
  int locked;
  while ((locked = ::flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    const bool held_by_another = errno == EWOULDBLOCK;
    // Without locks the file serves no one: it is not left behind.
    if (!held_by_another && ::fstatat(folder, kFolderLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_inode(opened, named))
      ::unlinkat(folder, kFolderLockName, 0);
    ::close(file);
    return held_by_another ? FolderClaim::kHeldByAnotherJob : FolderClaim::kNoLocks;
  }
  // A job that ends removes the file while it still holds the lock; one that opened the file just
  // before that holds a lock on a removed file, sees it and tries again.
  if (::fstatat(folder, kFolderLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_inode(opened, named)) {
    ::close(file);
    return std::nullopt;
  }
  // Readable by all whatever the umask: another user's job in a shared folder must be able to open
  // it, to see the lock held or to take over the file of a job that was killed.
  if ((opened.st_mode & 0444) != 0444) ::fchmod(file, 0644);
  folder_lock = {folder, file};
  return FolderClaim::kClaimed;
}

}  // namespace

void record_stops() {
  if (stops_recorded) return;
  for (int signal : kStopSignals) {
    if (ignored_at_start(signal)) continue;
    // The handler only records: the driver's waits act on it.
    struct sigaction action {};
    action.sa_handler = record_stop;
    ::sigemptyset(&action.sa_mask);
    // Not restarted: a read or an open of the driver's own that waits ends with an error, so that
    // the stop is seen at the next step at the latest.
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
  }
  const sigset_t signals = job_signals();
  ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
  stops_recorded = true;
}

void become_job_driver() {
  record_stops();
  if (!driving) std::atexit(end_by_late_stop);
  driving = true;
}

int stop_signal() { return recorded_stop; }

bool is_job_driver() { return driving; }

void set_stop_action(StopAction action) {
  stop_action = action != nullptr ? action : end_by_recorded_signal;
}

void act_on_stop() {
  if (recorded_stop == 0) return;
  stop_action();
  end_by_recorded_signal();
}

HeldJobSignals::HeldJobSignals() {
  wake_on_child_changes();
  const sigset_t signals = job_signals();
  ::sigprocmask(SIG_BLOCK, &signals, &original_);
}

HeldJobSignals::~HeldJobSignals() { ::sigprocmask(SIG_SETMASK, &original_, nullptr); }

void HeldJobSignals::sleep(int descriptor, long long milliseconds) const {
  sigset_t open = original_;
  for (int signal : kStopSignals) ::sigdelset(&open, signal);
  ::sigdelset(&open, SIGCHLD);
  sleep_letting_through(open, descriptor, milliseconds);
}

bool wait_for_input(int descriptor) {
  const HeldJobSignals held;
  for (;;) {
    if (recorded_stop != 0) return false;
    if (driving) reap_ended_children();
    pollfd input{descriptor, POLLIN, 0};
    if (::poll(&input, 1, 0) == 1) return true;
    held.sleep(descriptor, -1);
  }
}

bool sleep_unless_stopped(long long milliseconds) {
  using Clock = std::chrono::steady_clock;
  if (!driving) {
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
    reap_ended_children();
    const auto now = Clock::now();
    if (now >= deadline) return true;
    held.sleep(-1, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
  }
}

ProgramEnd start_job_step(std::string_view command_line) {
  std::fflush(stdout);
  std::fflush(stderr);
  // The keeper's end, and a stop signal, must wake the driver: held from before the start on.
  const HeldJobSignals held;
  int stop[2], report[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return {ProgramEnd::How::kNotStarted, errno};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(stop[0]);
    ::close(stop[1]);
    return {ProgramEnd::How::kNotStarted, error};
  }
  const PreparedProgram program(command_line);
  const pid_t driver = ::getpid();
  // _Fork: the driver has no fork handlers to run, and the keeper needs none.
  const pid_t keeper = ::_Fork();
  if (keeper == 0) {
    ::close(stop[1]);
    ::close(report[0]);
    keep_step(program, stop[0], report[1], driver);
  }
  const int fork_error = errno;
  ::close(stop[0]);
  ::close(report[1]);
  ProgramEnd end{ProgramEnd::How::kNotStarted, fork_error};
  if (keeper > 0) {
    std::optional<ProgramEnd> keeper_end;
    bool stop_passed = false;
    while (!(keeper_end = reap_ended_children(keeper))) {
      if (!stop_passed && stop_signal() != 0) {
        (void)!::write(stop[1], "!", 1);
        // A keeper stopped from outside (SIGSTOP) would leave the stop waiting in the pipe. It is
        // the driver's child, not yet reaped: its number is its own.
        ::kill(keeper, SIGCONT);
        stop_passed = true;
      }
      held.sleep(-1, -1);
    }
    // A keeper ended from outside before its report (SIGKILL) leaves how the step ended unknown.
    ProgramEnd reported;
    end = ::read(report[0], &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported)
              ? reported
              : ProgramEnd{ProgramEnd::How::kKeeperEnded, keeper_end->how == ProgramEnd::How::kSignal
                                                              ? keeper_end->value
                                                              : 0};
  }
  ::close(stop[1]);
  ::close(report[0]);
  return end;
}

FolderClaim claim_working_folder() {
  if (folder_lock.file >= 0) return FolderClaim::kClaimed;
  const int folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    claim_error = errno;
    return FolderClaim::kCannotCreate;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::optional<FolderClaim> claim = try_to_claim(folder);
    if (!claim) continue;
    if (*claim == FolderClaim::kClaimed) {
      at_program_end(release_working_folder);
      std::atexit(release_working_folder);
    } else {
      ::close(folder);
    }
    return *claim;
  }
  // Another job keeps taking the file away: it is there.
  ::close(folder);
  return FolderClaim::kHeldByAnotherJob;
}

int folder_claim_error() { return claim_error; }

}  // namespace qorix::platform
