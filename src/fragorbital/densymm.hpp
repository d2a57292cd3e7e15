#pragma once
// Symmetry types of the molecule's MOs without labels from the package: MOs whose one-orbital
// densities overlap are put into one class. No step of a run calls it; kept for analyses of
// calculations whose output names no orbital symmetry.
#include <cstddef>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// Qorix-FO's form: on the console an empty line and "Trying to identify orbital symmetry...", in
// the report an empty line; the MOs (one column of mos each, the first mo_count) are classed
// into types.index with a product measure above 1e-9; the report gets the class count and the
// free-format lines "D*D max=" and "D*D min="; class t is labelled "alp" (spin 1) or "bet"
// (spin 2) followed by t in two columns. A 21st class stops with error 210, as a 21st label does.
void DENSYMM(TextWriter& console, TextWriter& report, int spin, SymmetryTypes& types,
             const Matrix& mos, std::size_t mo_count);

}  // namespace qorix::fragorbital
