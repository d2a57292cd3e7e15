#include "platform/process.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.hpp"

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

ProgramEnd start_program(std::string_view command_line) {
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

  // The program starts with the default action of the file-size signal, as from a command
  // processor, whatever this program ignores (begin_program).
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t defaults;
  ::sigemptyset(&defaults);
  ::sigaddset(&defaults, SIGXFSZ);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program->c_str(), nullptr, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return {ProgramEnd::How::kNotStarted, spawned};
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {ProgramEnd::How::kNotStarted, errno};
  }
  if (WIFEXITED(status)) return {ProgramEnd::How::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ProgramEnd::How::kSignal, WTERMSIG(status)};
  return {ProgramEnd::How::kNotStarted, 0};
}

std::string program_name(std::string_view command_line) {
  const auto words = split_words(command_line);
  if (words.empty()) return {};
  const std::string& word = words.front();
  const auto slash = word.rfind('/');
  return program_base(slash == std::string::npos ? word : word.substr(slash + 1));
}

std::string describe_end(std::string_view command_line, const ProgramEnd& end) {
  const std::string name = "The program " + program_name(command_line);
  switch (end.how) {
    case ProgramEnd::How::kExited:
      return name + " ended with exit status " + std::to_string(end.value) + ".";
    case ProgramEnd::How::kSignal: {
      const char* text = ::strsignal(end.value);
      return name + " was ended by signal " + std::to_string(end.value) +
             (text ? std::string(" (") + text + ")." : std::string("."));
    }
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
