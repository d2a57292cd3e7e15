#pragma once
// The one exit of Qorix-S after a fatal condition.
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/error_report.hpp"
#include "common/fortran_format.hpp"
#include "common/intermediate_files.hpp"

namespace qorix::composition {

// A basis-function number out of place in INPUT.ind or INPUT.aa, or an owner below 1. It has a
// code of its own so that the job-end tool can never take such a stop for a normal end.
inline constexpr int kErrMapMismatch = 7;
// An orbital-energy record of INPUT.e that carries another MO number than expected.
inline constexpr int kErrEnergyIndex = 12;

// Writes the caller's detail lines (the error's message: lines separated by '\n', an empty piece
// giving an empty line; free format unless marked by fixed_layout_line), an empty line, for codes
// above 0 the separator, the code's own message, and replaces jobstat.txt with the record
// "code 0 0 0 0". Returns; the caller ends the program.
void ET(TextWriter& console, const QorixError& error);

// The console line of a code (with its leading blank), empty when the code has none.
const char* error_message(int code);

}  // namespace qorix::composition
