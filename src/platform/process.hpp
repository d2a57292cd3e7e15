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

// Runs "X.exe [args...]": flushes standard output, starts the program with posix_spawn (no
// shell; the arguments are the blank-separated words after the program name) and waits. Prints
// nothing.
ProgramEnd start_program(std::string_view command_line);

// The program's name as a user knows it ("Qorix-S" for "Qorix-S.exe INPUT.qor").
std::string program_name(std::string_view command_line);

// One sentence on a program that did not exit cleanly: "The program Qorix-S was ended by signal
// 25 (File size limit exceeded).", "... could not be started (Permission denied).", ...
std::string describe_end(std::string_view command_line, const ProgramEnd& end);

// start_program, with a console line when the program is missing or cannot be started. Returns
// the exit status, or -1 when the program could not be started or did not exit by itself.
int run_command(std::string_view command_line);

}  // namespace qorix::platform
