#pragma once
// The layout of the suite's own text format "[Qorix Format]" (package code 11), read and checked
// in one place. The pre-scan takes its counts from this reading and the reader its arrays, so
// what the one counts the other fills: a line the layout has no place for is refused at that
// line, with what belongs there, before any array is sized from the counts.
#include <string_view>

#include "common/text_reader.hpp"
#include "conversion/line_buffer.hpp"
#include "conversion/orbital_data.hpp"

namespace qorix::conversion {

// What the reading hands on as it meets it, each with the line it stands on. The pre-scan takes
// none of it; the reader fills the orbital arrays.
class OwnFormatContent {
 public:
  virtual ~OwnFormatContent() = default;
  // A block's MO and spin set, its symmetry label (columns 11-13 of its Sym= line) and its
  // energy in hartree; `line` is the block's spin line, which places it.
  virtual void orbital(int /*mo*/, int /*spin*/, std::string_view /*symmetry*/, double /*energy*/,
                       const PackageLine& /*line*/) {}
  // Row `bf` of a block and its coefficient. The rows of MO 1's blocks also describe the basis
  // functions; their atom numbers and element symbols are checked before they are handed on.
  virtual void row(int /*mo*/, int /*spin*/, int /*bf*/, double /*coefficient*/, const PackageLine& /*line*/) {}
  // An element of the overlap matrix as its line gives it (i, j from columns 11-16 and 27-32).
  virtual void overlap(int /*i*/, int /*j*/, double /*value*/, const PackageLine& /*line*/) {}
};

// Reads INPUT.qor (open at its first line) to its end: the total energy, the spin-set count, the
// number of basis functions, the number of MOs and the occupied MOs of each spin go into `job`,
// everything else to `content`. The file is gone through twice: first for its sections, the
// total energy and the overlap matrix, which gives the number of basis functions, then for the
// [MO] section, whose blocks are checked against that number wherever the sections stand.
void read_own_format(TextReader& input, JobSummary& job, OwnFormatContent& content);

}  // namespace qorix::conversion
