#pragma once
// Orbital energies read again from INPUT.e with every MO index checked, the HOMO-LUMO gaps and
// sums of occupied orbital energies, and the composition summary of every MO.
#include <array>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "composition/mo_results.hpp"

namespace qorix::composition {

// NMO x NSPIN energies in eV. A missing file, a record with the wrong MO index or an unreadable
// record ends the run (codes 6, 12 and 9).
Matrix read_orbital_energies(int mo_count, int spin_sets);

// Gap lines (only for spin sets that have both a HOMO and a LUMO) and the sums of the occupied
// orbital energies.
void write_gaps_and_sums(TextWriter& report, const Matrix& energies, int spin_sets,
                         std::array<int, 2> occupied);

// Every MO from the highest down with each fragment's gross percentage; gross[s] holds the
// fractions of spin set s as [(f-1) * nmo + (m-1)].
void write_composition_summary(TextWriter& report, const Matrix& energies, int spin_sets,
                               std::array<int, 2> occupied, int fragment_count,
                               const std::array<MoResults, 2>& gross);

}  // namespace qorix::composition
