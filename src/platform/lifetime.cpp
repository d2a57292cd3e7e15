#include "platform/lifetime.hpp"

#include <alloca.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/process.hpp"

namespace qorix::platform {
namespace {

// The user's value of a variable travels across the new start under this prefix: the process
// number (a program that inherits the variable from another sees that it is not its own), then
// "=" and the value when it was set, nothing more when it was not.
constexpr const char kSavedPrefix[] = "QORIX_USER_";

// The text after the process number when `saved` names this process, else nullptr.
const char* own_saved_value(const char* saved) {
  long number = 0;
  const char* p = saved;
  while (*p >= '0' && *p <= '9') number = number * 10 + (*p++ - '0');
  return p != saved && number == static_cast<long>(::getpid()) ? p : nullptr;
}

// Writes the decimal digits of a positive number, returns the end.
char* put_number(char* out, long number) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// "name=" followed by the value's text in `entry`, or nullptr.
const char* value_of(const char* entry, const char* name, std::size_t length) {
  return std::strncmp(entry, name, length) == 0 && entry[length] == '=' ? entry + length + 1 : nullptr;
}

// The signals that were ignored when the program began, read before it changes any.
struct StartSignals {
  sigset_t ignored{};
  bool read = false;
};
StartSignals& start_signals() {
  static StartSignals signals;
  return signals;
}
void read_start_signals() {
  StartSignals& start = start_signals();
  if (start.read) return;
  ::sigemptyset(&start.ignored);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
      ::sigaddset(&start.ignored, signal);
  }
  start.read = true;
}

void (*end_action)() = nullptr;

void run_end_action() {
  if (void (*action)() = end_action) {
    end_action = nullptr;
    action();
  }
}

}  // namespace

void at_program_end(void (*action)()) { end_action = action; }

bool ignored_at_start(int signal) {
  read_start_signals();
  return ::sigismember(&start_signals().ignored, signal) == 1;
}

void end_by_signal(int signal) {
  run_end_action();
  std::fflush(nullptr);
  std::signal(signal, SIG_DFL);
  ::raise(signal);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // A signal whose default action does not end a program.
  ::_exit(128 + signal);
}

void begin_program(const char* argv0) {
  read_start_signals();
  init_program_location(argv0);
  // The programs this one starts get the default back (start_program): each of the suite's
  // programs ignores the signal itself, and an outside program is started as a command
  // processor would start it.
  std::signal(SIGXFSZ, SIG_IGN);
}

const char* environment_value(char** envp, const char* name) {
  const std::size_t length = std::strlen(name);
  for (char** entry = envp; entry != nullptr && *entry != nullptr; ++entry)
    if (const char* value = value_of(*entry, name, length)) return value;
  return nullptr;
}

void restart_with_environment(char** argv, char** envp, const char* name, const char* value) {
  // Built on the stack: nothing of the C library beyond the system calls is ready yet.
  const std::size_t name_length = std::strlen(name);
  const std::size_t saved_length = sizeof kSavedPrefix - 1 + name_length;
  char* saved_name = static_cast<char*>(alloca(saved_length + 1));
  std::memcpy(saved_name, kSavedPrefix, sizeof kSavedPrefix - 1);
  std::memcpy(saved_name + sizeof kSavedPrefix - 1, name, name_length + 1);
  if (const char* saved = environment_value(envp, saved_name); saved != nullptr && own_saved_value(saved))
    return;  // this is the new start

  std::size_t count = 0;
  while (envp != nullptr && envp[count] != nullptr) ++count;
  char** environment = static_cast<char**>(alloca((count + 3) * sizeof(char*)));
  std::size_t kept = 0;
  for (std::size_t k = 0; k < count; ++k)
    if (value_of(envp[k], name, name_length) == nullptr && value_of(envp[k], saved_name, saved_length) == nullptr)
      environment[kept++] = envp[k];

  const std::size_t value_length = std::strlen(value);
  char* setting = static_cast<char*>(alloca(name_length + value_length + 2));
  std::memcpy(setting, name, name_length);
  setting[name_length] = '=';
  std::memcpy(setting + name_length + 1, value, value_length + 1);

  const char* user = environment_value(envp, name);
  const std::size_t user_length = user != nullptr ? std::strlen(user) + 1 : 0;
  char* saved = static_cast<char*>(alloca(saved_length + 24 + user_length + 2));
  std::memcpy(saved, saved_name, saved_length);
  char* end = saved + saved_length;
  *end++ = '=';
  end = put_number(end, static_cast<long>(::getpid()));
  if (user != nullptr) {
    *end++ = '=';
    std::memcpy(end, user, user_length);
  } else {
    *end = '\0';
  }
  environment[kept++] = setting;
  environment[kept++] = saved;
  environment[kept] = nullptr;
  ::execve("/proc/self/exe", argv, environment);
}

namespace {

// The text after the process number of the user's value saved for `name` by this process's new
// start (see kSavedPrefix), nullptr when there is none.
const char* saved_user_value(const std::string& saved) {
  const char* value = std::getenv(saved.c_str());
  return value != nullptr ? own_saved_value(value) : nullptr;
}

}  // namespace

bool restore_after_restart(const char* name) {
  const std::string saved = std::string(kSavedPrefix) + name;
  if (std::getenv(saved.c_str()) == nullptr) return false;
  const char* user = saved_user_value(saved);
  if (user != nullptr) {
    if (user[0] == '=') {
      ::setenv(name, user + 1, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ::unsetenv(saved.c_str());
  return user != nullptr;
}

const char* user_value(const char* name) {
  if (const char* user = saved_user_value(std::string(kSavedPrefix) + name))
    return user[0] == '=' ? user + 1 : nullptr;
  return std::getenv(name);
}

void end_program(int exit_status) {
  run_end_action();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // The leak check normally runs from an exit handler, which is skipped here.
  __lsan_do_leak_check();
#endif
  ::_exit(exit_status);
}

namespace {

// A program started with standard input, output or error closed (`>&-`, some cron and daemon
// set-ups) would hand the descriptor to the first file it opens, and its console text would land
// in that report. Each closed one is taken by /dev/null before anything else is opened: this runs
// before the libraries are initialised, in every program that links begin_program, so only plain
// system calls are made.
void fill_closed_standard_streams(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0) continue;
    // An open takes the lowest free descriptor: this one, the lower ones being open by now.
    if (::open("/dev/null", O_RDWR) < 0) return;
  }
}
QORIX_RUN_BEFORE_LIBRARIES(fill_closed_standard_streams);

}  // namespace

}  // namespace qorix::platform
