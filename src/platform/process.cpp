#include "platform/process.hpp"

#include <fcntl.h>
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

ProgramEnd wait_for_program(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {ProgramEnd::How::kNotStarted, errno};
  }
  if (WIFEXITED(status)) return {ProgramEnd::How::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ProgramEnd::How::kSignal, WTERMSIG(status)};
  return {ProgramEnd::How::kNotStarted, 0};
}

Launch launch_started(Start& start) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {-1, {ProgramEnd::How::kNotStarted, errno}};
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
    return {-1, {ProgramEnd::How::kNotStarted, fork_error}};
  }
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got != static_cast<ssize_t>(sizeof exec_error)) return {child, {}};
  wait_for_program(child);
  return {-1, {ProgramEnd::How::kNotStarted, exec_error}};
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

Launch launch_program(std::string_view command_line) {
  const auto words = split_words(command_line);
  if (words.empty()) return {};
  std::fflush(stdout);
  std::fflush(stderr);
  const auto program = find_program(words.front());
  if (!program) return {};
  std::vector<std::string> arguments = words;
  arguments.front() = *program;
  std::vector<char*> argv;
  for (auto& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);

  Start start;
  start.path = program->c_str();
  start.argv = argv.data();
  return launch_started(start);
}

ProgramEnd start_program(std::string_view command_line) {
  const Launch launch = launch_program(command_line);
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
