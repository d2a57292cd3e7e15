#pragma once
// How a program of the suite begins, starts afresh before its libraries are initialised, and
// ends at once.
#include <csignal>

namespace qorix::platform {

// Called at the start of every program's main (right after start_blas where BLAS is loaded):
// records the program's folder (init_program_location) and ignores the signal of the file-size
// limit, so that a write beyond a limit set by `ulimit -f` or a batch system fails as a write to
// a full disk does and is reported with the file's name through the program's error routine,
// instead of ending the program silently with a cut file.
void begin_program(const char* argv0);

// A function of the program that runs before any shared library is initialised (and so before
// a library's initialiser starts threads): registered in the program's pre-initialisation
// array, it receives the arguments and the environment as the system passed them. The C library
// is not initialised either: such a function looks only at these arrays and makes plain system
// calls (getenv and setenv do not work yet).
using BeforeLibraries = void (*)(int argc, char** argv, char** envp);
#define QORIX_RUN_BEFORE_LIBRARIES(function)                                                   \
  [[gnu::used, gnu::section(".preinit_array")]] static const ::qorix::platform::BeforeLibraries \
      qorix_before_libraries_##function = function

// The value of `name` in such an environment, nullptr when it is not set.
const char* environment_value(char** envp, const char* name);

// From a function run before the libraries: starts the program again in this process, from its
// own file, with the same arguments and the environment with `name` set to `value`, for a
// setting that a library reads while it is initialised. The user's own value (or its absence)
// travels along and is put back by restore_after_restart. Returns only when the program cannot
// be started again (or was already started again: it never loops); it then goes on as it is.
void restart_with_environment(char** argv, char** envp, const char* name, const char* value);

// In the new start, once the C library runs: puts `name` back as the user had it, so that the
// programs this one starts see the user's environment, and returns true. Returns false (and
// changes nothing) in a program started the ordinary way.
bool restore_after_restart(const char* name);

// The value of `name` as the user set it (nullptr when unset), whether or not a new start has put
// it back yet: what the user chose, not what the new start set for a library.
const char* user_value(const char* name);

// The job's leader (the driver) keeps every step of the job in hand.
// release_job_signals: at the leader's start, the signals it waits for (SIGCHLD and the stop
// signals) are let through whatever mask it inherited, so that no wait of its own can hang.
// lead_job: a program whose starter ended becomes the leader's child, so that the leader can wait
// for it, and every signal whose default action would end the leader and that can be caught
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2) is recorded
// (stop_signal) instead of ending it at once, so that it can end the running step and clean up
// first; a signal it inherited as ignored (nohup) stays ignored. stop_leading_job gives the
// recorded signals their default action back.
void release_job_signals();
void lead_job();
void stop_leading_job();
// The first stop signal recorded since lead_job, 0 when none.
int stop_signal();

// While it lives, the leader's signals (the stop signals and SIGCHLD) are held back, so that a
// look at the recorded stop and the wait that follows it cannot miss one that comes in between:
// the wait lets them through only while it sleeps. When it ends, a signal that came meanwhile is
// taken at once.
class HeldJobSignals {
 public:
  HeldJobSignals();
  ~HeldJobSignals();
  HeldJobSignals(const HeldJobSignals&) = delete;
  HeldJobSignals& operator=(const HeldJobSignals&) = delete;
  // Sleeps until a held signal is handled, the descriptor (when not -1) has input or is at its
  // end, or the time (when not negative, in milliseconds) is up. A signal that came since the
  // holding began ends the sleep at once.
  void sleep(int descriptor, long long milliseconds) const;

 private:
  sigset_t original_{};
};

// Waits until the descriptor has input or is at its end; false, at once, when the job has a stop
// signal (a program that leads no job never has one).
bool wait_for_input(int descriptor);

// True when the signal was ignored when the program began (nohup, a parent that ignores it): the
// programs it starts keep it ignored; every other signal they get with its default action.
bool ignored_at_start(int signal);
// Ends the program by the signal, with its default action, so that whoever started it (a script)
// sees how it ended; the standard streams are flushed first.
[[noreturn]] void end_by_signal(int signal);

// Ends the program with this exit status at once: the standard streams are flushed, but no
// exit handler runs and no library waits for its threads (a library thread that cannot finish
// must not hold up a program whose outcome is written). Files the program still holds open are
// closed by the system; whatever they buffer is lost, so the caller has closed them.
[[noreturn]] void end_program(int exit_status);

}  // namespace qorix::platform
