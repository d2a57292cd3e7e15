#pragma once
// How the converter ends on a fault. Errors travel as QorixError and are caught once in main:
// a code above 0 goes to `ET`, which writes the error record; kStopKeepStatus prints the
// message and stops without touching jobstat.txt, so the driver's status 1 stays and the run
// ends there.
#include <string>

#include "common/error.hpp"

namespace qorix::conversion {

inline constexpr int kStopKeepStatus = -1;
inline constexpr int kErrNoMoSection = 250;       // no MO section last, or set count off
inline constexpr int kErrMoBeforeOverlap = 260;   // Gaussian MOs before any overlap section

// Replaces jobstat.txt with the error record: code, 0, 0, package code, 0. Writes nothing to
// the console; main ends the program right after it.
void ET(int code, int package_code);

// A stop that keeps the driver's status: message for the console, the file and its line.
[[noreturn]] void stop_keep_status(std::string message, std::string file = {}, long line = 0);

}  // namespace qorix::conversion
