#include "platform/process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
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
  pid_t starter = 0;
  int report = -1;  // where a failed exec leaves its errno
  sigset_t to_default{};  // ignored by the starter only: the program gets the default action
};

// The child between fork and exec. The program runs only as long as its starter: it asks for
// SIGKILL at the starter's end, and a starter that ended before the request took effect is no
// longer its parent, so it does not begin. The request follows the thread that forks, which is the
// one that waits for the program's end. The program begins as from a command processor: what the
// starter ignores for itself (the file-size signal, begin_program) gets its default action back,
// and nothing is blocked.
[[noreturn]] void become_program(const Start& start) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (::getppid() != start.starter) ::_exit(127);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    if (::sigismember(&start.to_default, signal) == 1) ::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(start.path, start.argv, environ);
  const int error = errno;
  (void)!::write(start.report, &error, sizeof error);
  ::_exit(127);
}

ProgramEnd end_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {ProgramEnd::How::kExited, info.si_status};
  return {ProgramEnd::How::kSignal, info.si_status};
}

// The leader's children: the step's program and whatever fell to the leader when its own starter
// ended. Read from the kernel's list of each thread's children, or, where the system keeps none,
// from every process's parent.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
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

void signal_children(int signal) {
  for (pid_t child : children()) ::kill(child, signal);
}

// A step that has a stop signal to end: SIGTERM to its programs at once, SIGKILL after this.
constexpr auto kGraceAfterStop = std::chrono::seconds(3);

// Waits for a step; returns when its program ended, with nothing it started left. The job's
// signals are held meanwhile and let through only while the leader sleeps, so that none is missed.
ProgramEnd wait_for_step(pid_t step, const HeldJobSignals& held) {
  using Clock = std::chrono::steady_clock;
  std::optional<ProgramEnd> end;
  bool asked_to_end = false, killed = false;
  Clock::time_point deadline;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) != 0) {
      if (errno == EINTR) continue;
      // Nothing left to wait for.
      return end.value_or(ProgramEnd{ProgramEnd::How::kNotStarted, errno});
    }
    if (info.si_pid != 0) {
      if (info.si_pid == step) end = end_of(info);
      continue;
    }
    long long sleep_for = -1;
    if (end) {
      // The programs the step left, and those that fall to the leader as these end.
      signal_children(SIGKILL);
    } else if (stop_signal() != 0) {
      const auto now = Clock::now();
      if (!asked_to_end) {
        signal_children(SIGTERM);
        // A program stopped from the terminal (Ctrl-Z) takes the request only when it goes on.
        signal_children(SIGCONT);
        asked_to_end = true;
        deadline = now + kGraceAfterStop;
      }
      if (!killed && now >= deadline) {
        signal_children(SIGKILL);
        killed = true;
      }
      if (!killed)
        sleep_for = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    }
    held.sleep(-1, sleep_for);
  }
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

ProgramEnd run_started(Start& start, ProgramRole role) {
  // A step's end, and a stop signal, must wake the leader: held from before the start on.
  std::optional<HeldJobSignals> held;
  if (role == ProgramRole::kJobStep) held.emplace();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {ProgramEnd::How::kNotStarted, errno};
  start.report = report[1];
  start.starter = ::getpid();
  ::sigemptyset(&start.to_default);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN &&
        !ignored_at_start(signal))
      ::sigaddset(&start.to_default, signal);
  }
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
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    if (held) {
      wait_for_step(child, *held);
    } else {
      wait_for_program(child);
    }
    return {ProgramEnd::How::kNotStarted, exec_error};
  }
  if (!held) return wait_for_program(child);
  return wait_for_step(child, *held);
}

}  // namespace

void init_program_location(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) {
    program_folder_storage() = folder_of(std::string(buffer, static_cast<std::size_t>(length)));
    return;
  }
  // A bare name was found through PATH: it says nothing of the folder.
  if (argv0 == nullptr || std::strchr(argv0, '/') == nullptr) return;
  if (char* real = ::realpath(argv0, nullptr)) {
    program_folder_storage() = folder_of(real);
    std::free(real);
  }
}

void set_program_folder(std::string folder) { program_folder_storage() = std::move(folder); }

std::string program_folder() { return program_folder_storage(); }

std::optional<std::string> find_program(std::string_view name) {
  const auto words = split_words(name);
  if (words.empty()) return std::nullopt;
  const std::string& full_name = words.front();
  const std::string base = program_base(full_name);
  // A name with a folder in it is looked up there only.
  if (full_name.find('/') != std::string::npos) return find_in({}, base);
  const std::string& folder = program_folder_storage();
  if (folder.empty()) return std::nullopt;
  return find_in(folder, base);
}

ProgramEnd start_program(std::string_view command_line, ProgramRole role) {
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
  return run_started(start, role);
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
