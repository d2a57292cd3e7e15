// Loaded ahead of a program's libraries (LD_PRELOAD): in process 1 of a PID namespace its
// initialiser sends SIGTERM to the process, before any library's initialiser of the program's
// own has run. The kernel drops such a signal unless the program already handles it.
#include <signal.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void stop_process_one() {
  if (getpid() == 1) kill(1, SIGTERM);
}

}  // namespace
