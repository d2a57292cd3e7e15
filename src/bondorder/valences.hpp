#pragma once
// Densities, the (P*S) product of the total density, the bond-order matrix of the fragments and
// the total and free valences.
#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"

namespace qorix::bondorder {

// For each density spin: the master-mode prints, the wave-function check of the spin sets the
// file holds, P_s and P_s S. Then the total (P*S), the free valence (open shells), the gross
// populations in the total valence, the bond-order matrix and V = 2 sum PS(i,i) - B(A,A).
void build_densities_and_valences(const Header& header, const Options& options,
                                  const Fragments& fragments, const Orbitals& orbitals,
                                  Densities& densities, FragmentResults& results,
                                  TextWriter& report, TextWriter& console);

// The valence table of the report and the valence sections of the attribute file.
void write_valence_table(TextWriter& report, TextWriter& attributes, int density_spins,
                         const Fragments& fragments, const FragmentResults& results);

}  // namespace qorix::bondorder
