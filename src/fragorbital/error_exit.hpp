#pragma once
// The one exit of Qorix-FO after a fatal condition: the code explained on the console, the
// advice of a failed mapping check also in the report, and the code in the status record.
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/intermediate_files.hpp"

namespace qorix::fragorbital {

// Error codes of Qorix-FO beyond the suite-wide 2, 6 and 9.
enum FoError : int {
  kErrOverlapMode = 3,       // not an MPA or ZDO calculation, or files of different kinds
  kErrMoCount = 4,           // a header whose MO count differs from its basis functions
  kErrBasisSum = 5,
  kErrAlphaSum = 7,
  kErrBetaSum = 8,
  kErrWaveFunction = 11,
  kErrMapping = 12,
  kErrChargeSum = 13,
  kErrGuessElectrons = 14,
  kErrEnergyIndex = 15,
  kErrGuessPackage = 18,
  kErrPopulationCheck = 20,
  kErrSingular = 30,
  kErrSymmetryTypes = 210,
};

// The console lines of a code, each without its free-format blank; empty for a code whose raiser
// has printed its own message.
const std::vector<std::string_view>& error_lines(int code);

// Writes the error's detail lines (its message, as Qorix-S writes them), an empty line,
// " Error FO-" with the code, a line of 78 box characters and the code's lines; for code 12 the
// short advice block into the open report; then replaces jobstat.txt with the record
// "code 1 1 0 0" (after a failed step with its sentence as record 2) and closes the report.
// Returns; the caller ends the program.
void ET(TextWriter& console, TextWriter& report, const QorixError& error);

// A file that cannot be opened: the raiser's line ("Error opening the file INPUT.e2"), error 6.
[[noreturn]] void missing_file(const std::string& detail_line);

}  // namespace qorix::fragorbital
