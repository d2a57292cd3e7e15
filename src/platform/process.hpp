#pragma once
// Starting the suite's programs the way the command processor would: a command that names
// "X.exe" runs the program X from the folder of the running program, the suite's own folder, and
// only when it is not there from the working directory, so that a user's file of a program's name
// in the working directory (a log saved as "Qorix-S") is never started in its place. Programs are
// found only under their exact names; the suite's own programs may be spelled in any letter case
// in a command and are then found under the names they are built with. The caller waits for the
// program to end and learns how it ended.
#include <optional>
#include <string>
#include <string_view>

namespace qorix::platform {

// Records the folder of the running program (from argv[0] or /proc/self/exe).
void init_program_location(const char* argv0);
// That folder with a trailing "/", or empty before init_program_location.
std::string program_folder();

// Where a program named "X.exe" or "X" would be started from, or nullopt when it is missing.
std::optional<std::string> find_program(std::string_view name);

// How a started program ended.
struct ProgramEnd {
  enum class How { kExited, kSignal, kNotFound, kNotStarted };
  How how = How::kNotFound;
  int value = 0;  // the exit status, the signal number, or the errno of a failed start
  bool exited_cleanly() const { return how == How::kExited && value == 0; }
};

// Where a started program runs. Every program started runs only as long as its starter: it asks
// for the SIGKILL at its starter's end before it begins, and does not begin when the starter has
// already ended.
//   kStartersGroup  in the starter's process group (a program of the job starting a tool of its
//                   own: the tool is part of the step that started it);
//   kOwnGroup       as a step of the job, in a new process group: when it ends, whatever ended
//                   it, everything left in the group is killed, and reaped (by a starter that
//                   leads the job, lead_job) before the call returns. Started from the
//                   terminal's foreground, it holds the foreground while it runs, so that it may
//                   read the terminal; a stop from the terminal (Ctrl-Z) stops the starter too,
//                   and the step goes on when the starter does; the keyboard's signals (SIGINT,
//                   SIGQUIT) and the terminal's hang-up, which then reach the step's group only,
//                   are recorded as the job's stop signal (record_stop_signal). A stop signal
//                   (stop_signal) ends the step: SIGTERM to its group, SIGKILL after a grace
//                   period of a few seconds.
enum class ProgramGroup { kStartersGroup, kOwnGroup };

// Runs "X.exe [args...]": flushes standard output, starts the program (no shell; the arguments
// are the blank-separated words after the program name) and waits. Prints nothing.
ProgramEnd start_program(std::string_view command_line,
                         ProgramGroup group = ProgramGroup::kStartersGroup);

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
