#pragma once
// The one exit of Qorix-L after a fatal condition.
#include <string>

#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/intermediate_files.hpp"

namespace qorix::bondorder {

// Codes of Qorix-L beyond the shared ones (2 memory, 6 missing file, 9 format).
inline constexpr int kErrFragmentList = 7;     // a basis-function number out of place in INPUT.ind
inline constexpr int kErrFragmentMode = 8;     // a fragment-definition mode other than 0 and 2
inline constexpr int kErrWaveFunction = 11;    // an occupied MO is not normalised
inline constexpr int kErrEigenvalues = 30;     // the Jacobi solver did not converge
inline constexpr int kErrSymmetryTypes = 210;  // more orbital symmetry types than the tables hold

// The console lines of a code, each with its leading blank; empty when the code has none.
std::vector<std::string> error_message(int code);

// Writes the error's detail lines (its message; lines separated by '\n', an empty piece giving
// an empty line, each other piece a free-format line), an empty line, the separator, the code's
// own lines, and replaces jobstat.txt with the record "code 0 0 0 0" (after a failed step with
// its sentence as record 2). Returns; the caller ends the program.
void ET(TextWriter& console, const QorixError& error);

// A missing input file: error 6 after the caller's line naming it.
[[noreturn]] void missing_file(const std::string& line);

}  // namespace qorix::bondorder
