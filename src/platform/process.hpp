#pragma once
// Starting the suite's programs the way the command processor would: a command that names
// "X.exe" runs the program X from the working directory, else from the folder of the running
// program. Programs are found only under their exact names; the suite's own programs may be
// spelled in any letter case in a command and are then found under the names they are built with. The caller waits for it to end; exit codes are not examined.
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

// Runs "X.exe [args...]": flushes standard output, starts the program with posix_spawn (no
// shell; the arguments are the blank-separated words after the program name) and waits.
// Returns the exit status, or -1 when the program could not be started.
int run_command(std::string_view command_line);

}  // namespace qorix::platform
