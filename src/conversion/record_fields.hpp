#pragma once
// What the intermediate files can hold of a number read from a package output. Coefficients and
// overlaps go into fixed fields, where a value too wide would be written as asterisks that no
// analysis program can read; orbital energies are turned into eV and, with the total energy,
// written in free format. No record holds a magnitude the analysis programs refuse to read
// (kLargestFileValue), before or after the frame's scaling. A reader checks each value against its
// field where it reads it, so that the refusal names the package output's line.
#include <cmath>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"

namespace qorix::conversion {

struct RecordField {
  const char* name;      // for messages: what the value becomes
  int width = 0;         // Fw.d of the record; 0 for a free-format record
  int decimals = 0;
  double scale = 1.0;    // the factor the frame applies before writing
  double surely = 0.0;   // below this magnitude the field holds the value whatever its rounding
};

inline constexpr RecordField kCoefficientRecord{"a coefficient of INPUT.c (15 columns)", 15, 9, 1.0, 1000.0};
inline constexpr RecordField kOverlapRecord{"an overlap of INPUT.o (12 columns)", 12, 9, 1.0, 9.0};
inline constexpr RecordField kEnergyRecord{"an orbital energy in eV", 0, 0, kHartreeToEv, 0.0};
inline constexpr RecordField kTotalEnergyRecord{"the total energy of INPUT.e", 0, 0, 1.0, 0.0};

// Whether the record holds the value as a number that the analysis programs read back (not as
// asterisks, nor as an infinity or a magnitude of kLargestFileValue or more).
inline bool holds(const RecordField& field, double value) {
  const double written = value * field.scale;
  if (!within_file_range(value) || !within_file_range(written)) return false;
  if (field.width == 0 || std::fabs(written) < field.surely) return true;
  // Near the edge of the field the formatter decides, since it rounds.
  char text[fmt::kMaxQuickField];
  fmt::F(text, written, field.width, field.decimals);
  return text[0] != '*';
}

}  // namespace qorix::conversion
