#pragma once
// The one exit of Qorix-S after a fatal condition.
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/error_report.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"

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

// A short or unreadable intermediate file: error 9 with a line naming the file and the place.
[[noreturn]] void unreadable_file(const char* name, const FreeFormatReader& reader);

// The console line of a code (with its leading blank), empty when the code has none.
const char* error_message(int code);

// Reads real values of an intermediate file. A short or unreadable record is error 9, and so is a
// value that is not a finite number (an overflow in a broken package printout), which would
// otherwise spread through every population as a plausible-looking table.
void read_finite(FreeFormatReader& reader, std::span<double> values, const char* name);
inline void read_finite(FreeFormatReader& reader, double& value, const char* name) {
  read_finite(reader, std::span<double>(&value, 1), name);
}
// The same for values that stand one to a record (the MO coefficients, the overlap matrix), as
// as many reads of one value would take them, parsed on all cores.
void read_finite_per_record(FreeFormatReader& reader, std::span<double> values, const char* name);

}  // namespace qorix::composition
