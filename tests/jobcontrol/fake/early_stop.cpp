// Loaded ahead of a program's libraries (LD_PRELOAD), to send a stop from inside the driver at a
// point that no test could reach from outside in time:
//   - in process 1 of a PID namespace its initialiser sends SIGTERM to the process, before any
//     library's initialiser of the program's own has run. The kernel drops such a signal unless
//     the program already handles it.
//   - with QORIX_TEST_STOP_AFTER_LAST_STEP set, the program's first look at whether a stream is a
//     terminal after the job-end tool's last run (chain.log of the stand-ins names it twice) sends
//     SIGTERM to the program itself: after the job's last step, where none of the driver's waits
//     is left to see a stop.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void stop_process_one() {
  if (getpid() == 1) kill(1, SIGTERM);
}

// True once chain.log names the job-end tool twice.
bool job_end_ran_twice() {
  const int chain = open("chain.log", O_RDONLY | O_CLOEXEC);
  if (chain < 0) return false;
  char text[65536];
  ssize_t length = read(chain, text, sizeof text - 1);
  close(chain);
  if (length <= 0) return false;
  text[length] = '\0';
  int count = 0;
  for (const char* at = strstr(text, "Qorix-p9"); at != nullptr; at = strstr(at + 1, "Qorix-p9")) ++count;
  return count >= 2;
}

bool stop_sent = false;

}  // namespace

extern "C" int isatty(int descriptor) {
  termios settings;
  const bool terminal = tcgetattr(descriptor, &settings) == 0;
  if (!stop_sent && getenv("QORIX_TEST_STOP_AFTER_LAST_STEP") != nullptr && job_end_ran_twice()) {
    stop_sent = true;
    kill(getpid(), SIGTERM);
  }
  return terminal ? 1 : 0;
}
