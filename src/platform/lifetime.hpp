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

// True when the signal was ignored when the program began (nohup, a parent that ignores it): the
// programs it starts keep it ignored; every other signal they get with its default action.
bool ignored_at_start(int signal);
// Runs `action` first whenever the program ends through end_by_signal or end_program (which skip
// the exit handlers): what must go even then, such as a lock file. One action, set by whoever
// holds such a thing; nullptr takes it away.
void at_program_end(void (*action)());

// Ends the program by the signal, with its default action, so that whoever started it (a script)
// sees how it ended; the standard streams are flushed first.
[[noreturn]] void end_by_signal(int signal);

// Ends the program with this exit status at once: the standard streams are flushed, but no
// exit handler runs and no library waits for its threads (a library thread that cannot finish
// must not hold up a program whose outcome is written). Files the program still holds open are
// closed by the system; whatever they buffer is lost, so the caller has closed them.
[[noreturn]] void end_program(int exit_status);

}  // namespace qorix::platform
