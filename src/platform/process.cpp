#include "platform/process.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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

// What the child needs between its start and the exec. It shares the starter's memory until the
// exec, while the starter waits, so it may make only async-signal-safe calls and touch nothing but
// this: everything is made ready before the start.
struct Start {
  const char* path = nullptr;
  char* const* argv = nullptr;
  pid_t starter = 0;
  sigset_t to_default{};  // handled, or ignored by the starter only: the program gets the default
  int exec_error = 0;     // the errno of a failed exec, left here by the child
};

// The child between its start and exec. The program runs only as long as its starter: it asks for
// SIGKILL at the starter's end, and a starter that ended before the request took effect is no
// longer its parent, so it does not begin. The request follows the thread that starts it, which is
// the one that waits for the program's end. The program begins as from a command processor: what
// the starter ignores for itself (the file-size signal, begin_program) gets its default action
// back, and nothing is blocked. Every signal is blocked from before the start until the handlers
// are gone, so that none of the starter's handlers runs here. Not instrumented by the sanitizer:
// it runs on a stack of its own inside the starter's frame.
[[gnu::no_sanitize_address]] int become_program(void* argument) {
  Start& start = *static_cast<Start*>(argument);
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
  start.exec_error = errno;
  ::_exit(127);
}

// Room for the child's calls up to the exec.
constexpr std::size_t kStartStack = 64 * 1024;

ProgramEnd wait_for_program(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {ProgramEnd::How::kNotStarted, errno};
  }
  if (WIFEXITED(status)) return {ProgramEnd::How::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ProgramEnd::How::kSignal, WTERMSIG(status)};
  return {ProgramEnd::How::kNotStarted, 0};
}

}  // namespace

PreparedProgram::PreparedProgram(std::string_view command_line) {
  words_ = split_words(command_line);
  if (words_.empty()) return;
  const auto program = find_program(words_.front());
  if (!program) {
    words_.clear();
    return;
  }
  path_ = *program;
  words_.front() = path_;
  for (auto& word : words_) argv_.push_back(word.data());
  argv_.push_back(nullptr);
}

Launch PreparedProgram::launch() const {
  if (argv_.empty()) return {};
  std::fflush(stdout);
  std::fflush(stderr);
  Start start;
  start.path = path_.c_str();
  start.argv = argv_.data();
  start.starter = ::getpid();
  ::sigemptyset(&start.to_default);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL) continue;
    if (action.sa_handler != SIG_IGN || !ignored_at_start(signal)) ::sigaddset(&start.to_default, signal);
  }
  sigset_t all, original;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &original);
  // The child shares this process's memory until its exec, and this thread waits until then
  // (CLONE_VFORK): nothing of the starter is copied, whatever its size, and no fork handler runs (a
  // library's handler, such as the BLAS stopping its threads, has no business with a child that
  // only starts another program).
  alignas(16) char stack[kStartStack];
  const pid_t child = ::clone(become_program, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int start_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &original, nullptr);
  if (child < 0) return {-1, {ProgramEnd::How::kNotStarted, start_error}};
  if (start.exec_error != 0) {
    wait_for_program(child);
    return {-1, {ProgramEnd::How::kNotStarted, start.exec_error}};
  }
  return {child, {}};
}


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

ProgramEnd start_program(std::string_view command_line) {
  const Launch launch = PreparedProgram(command_line).launch();
  return launch.pid > 0 ? wait_for_program(launch.pid) : launch.failure;
}

ProgramEnd end_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {ProgramEnd::How::kExited, info.si_status};
  return {ProgramEnd::How::kSignal, info.si_status};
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
    case ProgramEnd::How::kKeeperEnded: {
      // The program itself ends with its keeper; what it put in the background has no keeper
      // left to end it.
      const std::string program = program_name(command_line);
      return "The keeper of the program " + program + " was ended" +
             (end.value != 0 ? " by " + describe_signal(end.value) : std::string()) + " before it reported how " +
             program + " ended; " + program + " ended with it, but what " + program +
             " left running in the background may still run.";
    }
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
