#pragma once
// Starting the suite's programs the way the command processor would: a command that names
// "X.exe" runs the program X from the folder of the running program, the suite's own folder, and
// from nowhere else, so that a user's file of a program's name in the working directory (a log
// saved as "Qorix-S", a script) is never started in its place. Programs are found only under their
// exact names; the suite's own programs may be spelled in any letter case in a command and are
// then found under the names they are built with. The caller waits for the program to end and
// learns how it ended.
#include <sys/types.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorix::platform {

// Records the folder of the running program (from /proc/self/exe, else from argv[0] when it
// names a folder).
void init_program_location(const char* argv0);
// Takes this folder (with its trailing "/") as the suite's instead: a program that runs others
// from a folder of its choosing (a test).
void set_program_folder(std::string folder);
// That folder with a trailing "/"; empty before init_program_location, or when the folder
// cannot be determined (no /proc and a bare program name): no program is then found.
std::string program_folder();

// Where a program named "X.exe" or "X" would be started from, or nullopt when it is missing.
std::optional<std::string> find_program(std::string_view name);

// How a started program ended.
struct ProgramEnd {
  // kKeeperEnded: the keeper of a job's step ended before it reported how the step ended.
  enum class How { kExited, kSignal, kNotFound, kNotStarted, kKeeperEnded };
  How how = How::kNotFound;
  // The exit status, the signal number, the errno of a failed start, or the signal that ended the
  // keeper (0 when it exited).
  int value = 0;
  bool exited_cleanly() const { return how == How::kExited && value == 0; }
};

// Every program started runs in the starter's process group, as any command's children do, so
// that the keyboard's signals, Ctrl-Z and the shell's job control reach it with the job; no
// program of the suite changes the terminal's foreground. It runs only as long as its starter: it
// asks for SIGKILL at its starter's end before it begins, and does not begin when the starter has
// already ended. It begins with no signal blocked and every signal at its default action, but for
// those ignored when the suite's program began (nohup).
//   kTool     a program of the job starting a tool of its own: the tool is part of the step that
//             started it, which waits for it (start_program).
//   kJobStep  a step of the job, started by the job's driver through a keeper of its own
//             (start_job_step, platform/job.hpp).
enum class ProgramRole { kTool, kJobStep };

// Runs "X.exe [args...]": flushes standard output, starts the program (no shell; the arguments
// are the blank-separated words after the program name) and waits. Prints nothing.
ProgramEnd start_program(std::string_view command_line);

// A program started as a child of this process and not yet waited for.
struct Launch {
  pid_t pid = -1;       // the running program; -1 when it did not start
  ProgramEnd failure;   // why it did not start (kNotFound, kNotStarted)
};
// "X.exe [args...]" made ready to start as start_program starts it: found, its arguments laid out.
// Its start then allocates nothing, and the child shares the starter's memory until its exec
// instead of copying it, so that a start costs the same however large the starter is.
class PreparedProgram {
 public:
  explicit PreparedProgram(std::string_view command_line);
  // Starts it without waiting: the caller waits for it. Flushes standard output first.
  Launch launch() const;

 private:
  std::string path_;
  std::vector<std::string> words_;
  std::vector<char*> argv_;  // empty when there is no such program
};
// How a child ended, from what waitid reported of it.
ProgramEnd end_of(const siginfo_t& info);

// The program's name as a user knows it ("Qorix-S" for "Qorix-S.exe INPUT.qor").
std::string program_name(std::string_view command_line);

// "signal 25 (File size limit exceeded)".
std::string describe_signal(int signal);

// One sentence on a program that did not exit cleanly: "The program Qorix-S was ended by signal
// 25 (File size limit exceeded).", "... could not be started (Permission denied).", ...
std::string describe_end(std::string_view command_line, const ProgramEnd& end);

// start_program, with a console line when the program is missing or cannot be started. Returns
// the exit status, or -1 when the program could not be started or did not exit by itself.
int run_command(std::string_view command_line);

}  // namespace qorix::platform
