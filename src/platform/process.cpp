#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/files.hpp"
#include "platform/lifetime.hpp"

extern char** environ;

namespace qorix::platform {
namespace {

std::string& program_folder_storage() {
  static std::string folder;
  return folder;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > begin) words.emplace_back(text.substr(begin, i - begin));
  }
  return words;
}

// The suite's programs under the names they are built with.
constexpr std::string_view kSuitePrograms[] = {"Qorix",   "Qorix-p1", "Qorix-p9", "Qorix-p11",
                                               "Qorix-P8", "Qorix-S",  "Qorix-L",  "Qorix-FO"};

// "X.exe" (the suffix in any letter case) names the program X. A command may spell one of the
// suite's programs in any letter case, as the command processor allowed; it is then looked up
// under its own exact name, so a user's file such as "qorix-p9" is never started in its place.
std::string program_base(std::string_view name) {
  if (name.size() > 4 && same_ignoring_case(name.substr(name.size() - 4), ".exe"))
    name.remove_suffix(4);
  for (std::string_view program : kSuitePrograms)
    if (same_ignoring_case(name, program)) return std::string(program);
  return std::string(name);
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Programs are found only under their exact names: a file whose name differs in letter case is
// never started in their place.
std::optional<std::string> find_in(const std::string& folder, const std::string& base) {
  for (const std::string& candidate : {base, base + ".exe"}) {
    const std::string path = folder + candidate;
    if (is_regular_file(path)) return path;
  }
  return std::nullopt;
}

// What the starter prepares for its child: between fork and exec the child may make only
// async-signal-safe calls, so everything it needs is ready before the fork.
struct Start {
  const char* path = nullptr;
  char** argv = nullptr;
  bool own_group = false;
  int terminal = -1;  // the terminal the step is given the foreground of, or -1
  pid_t starter = 0;
  sigset_t child_mask{};  // the signal mask the program begins with: the starter's own
  int report = -1;        // where a failed exec leaves its errno
};

// The child between fork and exec. The program runs only as long as its starter: it asks for
// SIGKILL at the starter's end, and a starter that ended before the request took effect is no
// longer its parent, so it does not begin. A step leads a group of its own and takes the
// terminal's foreground (SIGTTOU is blocked here: the new group is not the foreground yet).
[[noreturn]] void become_program(const Start& start) {
  if (start.own_group) {
    ::setpgid(0, 0);
    if (start.terminal >= 0) ::tcsetpgrp(start.terminal, ::getpid());
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (::getppid() != start.starter) ::_exit(127);
  // The default action of the file-size signal, as from a command processor, whatever the starter
  // ignores (begin_program).
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGXFSZ, &default_action, nullptr);
  ::sigprocmask(SIG_SETMASK, &start.child_mask, nullptr);
  ::execve(start.path, start.argv, environ);
  const int error = errno;
  (void)!::write(start.report, &error, sizeof error);
  ::_exit(127);
}

// The first standard stream on a terminal whose foreground is the starter's group, or -1.
int foreground_terminal() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp()) return fd;
  return -1;
}

extern "C" void child_changed(int) {}

// A step's starter sleeps until a child ends or stops or a stop signal arrives, so SIGCHLD must
// wake it: its default action is to be discarded.
void wake_on_child_end() {
  struct sigaction old {};
  ::sigaction(SIGCHLD, nullptr, &old);
  if (old.sa_handler == child_changed) return;
  struct sigaction action {};
  action.sa_handler = child_changed;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGCHLD, &action, nullptr);
}

ProgramEnd end_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {ProgramEnd::How::kExited, info.si_status};
  return {ProgramEnd::How::kSignal, info.si_status};
}

// After a step's first program ended, still unreaped so that its number (the group's) cannot be
// taken by another program: every program left in the group is killed, and the group's programs
// are reaped until none is left. Programs whose own starter ended in the group have become this
// program's children (lead_job), so the wait covers them all.
void end_group(pid_t group) {
  ::kill(-group, SIGKILL);
  for (;;) {
    if (::waitpid(-group, nullptr, 0) > 0) continue;
    if (errno != EINTR) break;
  }
}

// Gives the terminal's foreground to a group; the starter is in the background when it takes
// the foreground back, which SIGTTOU would stop were it not blocked during the step.
void hand_terminal(int terminal, pid_t group) {
  if (terminal >= 0) ::tcsetpgrp(terminal, group);
}

// The step stopped from the terminal (Ctrl-Z, or a read or write from the background): the
// starter takes the foreground back and stops the same way, so that the user's shell sees the
// job stopped; once it goes on, so does the step, in the foreground when the starter has it.
void follow_stop(pid_t step, int stop, int& terminal) {
  if (stop != SIGTSTP && stop != SIGTTIN && stop != SIGTTOU) return;
  hand_terminal(terminal, ::getpgrp());
  // SIGTTOU is blocked during the step: a stop for output stops the starter as one for input.
  ::raise(stop == SIGTSTP ? SIGTSTP : SIGTTIN);
  terminal = foreground_terminal();
  hand_terminal(terminal, step);
  // A starter that could not stop (its group has no shell left to continue it) would only see the
  // step stop again at once.
  if (terminal < 0 && stop != SIGTSTP) {
    const timespec pause{0, 200'000'000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(-step, SIGCONT);
}

// A step that has a stop signal to end: SIGTERM to its group at once, SIGKILL after this.
constexpr auto kGraceAfterStop = std::chrono::seconds(3);

// Waits for a step; returns when it ended, with nothing of its group left. Stop signals and
// SIGCHLD are blocked here and let through only while the starter sleeps, so that none is missed.
ProgramEnd wait_for_step(pid_t step, int terminal, const sigset_t& sleeping_mask) {
  using Clock = std::chrono::steady_clock;
  bool asked_to_end = false, killed = false;
  Clock::time_point deadline;
  siginfo_t info{};
  for (;;) {
    info = {};
    if (::waitid(P_PID, step, &info, WSTOPPED | WNOHANG) == 0 && info.si_pid == step) {
      follow_stop(step, info.si_status, terminal);
      continue;
    }
    info = {};
    if (::waitid(P_PID, step, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      end_group(step);
      hand_terminal(terminal, ::getpgrp());
      return {ProgramEnd::How::kNotStarted, error};
    }
    if (info.si_pid == step) break;
    const auto now = Clock::now();
    if (stop_signal() != 0 && !asked_to_end) {
      ::kill(-step, SIGTERM);
      asked_to_end = true;
      deadline = now + kGraceAfterStop;
    }
    if (asked_to_end && !killed && now >= deadline) {
      ::kill(-step, SIGKILL);
      killed = true;
    }
    timespec left{};
    const timespec* limit = nullptr;
    if (asked_to_end && !killed) {
      const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
      left.tv_sec = static_cast<time_t>(rest.count() / 1'000'000'000);
      left.tv_nsec = static_cast<long>(rest.count() % 1'000'000'000);
      limit = &left;
    }
    ::ppoll(nullptr, 0, limit, &sleeping_mask);
  }
  const ProgramEnd end = end_of(info);
  end_group(step);
  hand_terminal(terminal, ::getpgrp());
  // The keyboard's signals and the terminal's hang-up reach the foreground group only.
  if (terminal >= 0 && end.how == ProgramEnd::How::kSignal &&
      (end.value == SIGINT || end.value == SIGQUIT || end.value == SIGHUP))
    record_stop_signal(end.value);
  return end;
}

ProgramEnd wait_for_program(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {ProgramEnd::How::kNotStarted, errno};
  }
  if (WIFEXITED(status)) return {ProgramEnd::How::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ProgramEnd::How::kSignal, WTERMSIG(status)};
  return {ProgramEnd::How::kNotStarted, 0};
}

// Blocks the signals a step's wait must not miss (and SIGTTOU, see hand_terminal) while the
// program is started and waited for; the mask is put back when the wait ends.
class BlockedDuringStep {
 public:
  BlockedDuringStep() {
    sigset_t blocked;
    ::sigemptyset(&blocked);
    for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGTTOU}) ::sigaddset(&blocked, signal);
    ::sigprocmask(SIG_BLOCK, &blocked, &original_);
  }
  ~BlockedDuringStep() { ::sigprocmask(SIG_SETMASK, &original_, nullptr); }
  const sigset_t& original() const { return original_; }

 private:
  sigset_t original_{};
};

ProgramEnd run_started(Start& start) {
  // Without a step's blocked signals the program begins with the starter's mask as it is.
  std::optional<BlockedDuringStep> blocked;
  if (start.own_group) blocked.emplace();
  ::sigprocmask(SIG_SETMASK, nullptr, &start.child_mask);
  if (blocked) start.child_mask = blocked->original();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {ProgramEnd::How::kNotStarted, errno};
  start.report = report[1];
  start.starter = ::getpid();
  // _Fork runs no fork handlers: a library's handler (the BLAS stops its threads) has no business
  // with a child that only starts another program.
  const pid_t child = ::_Fork();
  if (child == 0) become_program(start);
  const int fork_error = errno;
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return {ProgramEnd::How::kNotStarted, fork_error};
  }
  if (start.own_group) {
    // Also here: whichever of the two comes first, the group exists before the wait.
    ::setpgid(child, child);
    hand_terminal(start.terminal, child);
  }
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    if (start.own_group) {
      end_group(child);
      hand_terminal(start.terminal, ::getpgrp());
    } else {
      wait_for_program(child);
    }
    return {ProgramEnd::How::kNotStarted, exec_error};
  }
  if (!start.own_group) return wait_for_program(child);
  return wait_for_step(child, start.terminal, blocked->original());
}

}  // namespace

void init_program_location(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) {
    program_folder_storage() = folder_of(std::string(buffer, static_cast<std::size_t>(length)));
    return;
  }
  if (argv0 == nullptr) return;
  if (char* real = ::realpath(argv0, nullptr)) {
    program_folder_storage() = folder_of(real);
    std::free(real);
  } else {
    program_folder_storage() = folder_of(argv0);
  }
}

std::string program_folder() { return program_folder_storage(); }

std::optional<std::string> find_program(std::string_view name) {
  const auto words = split_words(name);
  if (words.empty()) return std::nullopt;
  const std::string& full_name = words.front();
  const std::string base = program_base(full_name);
  // A name with a folder in it is looked up there only.
  if (full_name.find('/') != std::string::npos) return find_in({}, base);
  const std::string& folder = program_folder_storage();
  if (!folder.empty()) {
    if (auto beside = find_in(folder, base)) return beside;
  }
  return find_in("./", base);
}

ProgramEnd start_program(std::string_view command_line, ProgramGroup group) {
  ProgramEnd end;
  const auto words = split_words(command_line);
  if (words.empty()) return end;
  std::fflush(stdout);
  std::fflush(stderr);
  const auto program = find_program(words.front());
  if (!program) return end;
  std::vector<std::string> arguments = words;
  arguments.front() = *program;
  std::vector<char*> argv;
  for (auto& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);

  Start start;
  start.path = program->c_str();
  start.argv = argv.data();
  start.own_group = group == ProgramGroup::kOwnGroup;
  if (start.own_group) {
    wake_on_child_end();
    start.terminal = foreground_terminal();
  }
  return run_started(start);
}

std::string program_name(std::string_view command_line) {
  const auto words = split_words(command_line);
  if (words.empty()) return {};
  const std::string& word = words.front();
  const auto slash = word.rfind('/');
  return program_base(slash == std::string::npos ? word : word.substr(slash + 1));
}

std::string describe_signal(int signal) {
  const char* text = ::strsignal(signal);
  return "signal " + std::to_string(signal) + (text ? std::string(" (") + text + ")" : std::string());
}

std::string describe_end(std::string_view command_line, const ProgramEnd& end) {
  const std::string name = "The program " + program_name(command_line);
  switch (end.how) {
    case ProgramEnd::How::kExited:
      return name + " ended with exit status " + std::to_string(end.value) + ".";
    case ProgramEnd::How::kSignal: return name + " was ended by " + describe_signal(end.value) + ".";
    case ProgramEnd::How::kNotFound: return name + " cannot be found.";
    case ProgramEnd::How::kNotStarted:
      return name + " could not be started" +
             (end.value != 0 ? std::string(" (") + std::strerror(end.value) + ")." : std::string("."));
  }
  return name + " did not end normally.";
}

int run_command(std::string_view command_line) {
  const ProgramEnd end = start_program(command_line);
  if (end.how == ProgramEnd::How::kExited) return end.value;
  if (end.how != ProgramEnd::How::kSignal && !split_words(command_line).empty()) {
    std::printf(" %s\n", describe_end(command_line, end).c_str());
    std::fflush(stdout);
  }
  return -1;
}

}  // namespace qorix::platform
