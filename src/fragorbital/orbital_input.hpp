#pragma once
// The orbital data of the molecule and its fragments: total energies and the energy section of
// the report, and per spin pass the FO labels, the orbital energies, the signed fragment index,
// the MO coefficients (READC) and the FO coefficients (READFRAGMENTS).
#include <string>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// INPUT.e<k> and INPUT.g<k> (k = 0: the molecule's file).
std::string energy_file(int k);
std::string symmetry_file(int k);

// The first-cycle SCF energy of a Gaussian run whose guess was read from cards, from the package
// output file named in record 4 of INPUT.c. A file that cannot be opened or read leaves none.
void read_cards_energy(RunInfo& run);

// The two total energies of every calculation and their fragment sums (error 6 on a missing file).
void read_total_energies(CalculationTable& table);
// The energy section of the report (nothing when the molecule's SCF energy is 0).
void write_energy_section(TextWriter& report, const CalculationTable& table, const RunInfo& run);

// FO symmetry labels of spin s from INPUT.g<k> (error 6 on a missing file).
void read_fo_labels(const CalculationTable& table, int spin, SpinOrbitals& orbitals);
// MO and FO energies of spin s from INPUT.e and INPUT.e<k> (error 15 on an index out of step).
void read_orbital_energies(const CalculationTable& table, int spin, SpinOrbitals& orbitals);
// +k for the occupied FOs of fragment k in spin s, -k for the others.
void set_signed_fragment_index(const CalculationTable& table, int spin, SpinOrbitals& orbitals);

// C (n x n) from INPUT.c: m MOs of n coefficients, the beta block for spin 2 of a two-set file.
void READC(int n, int m, int spin_sets, int spin, Matrix& c);
// F, block-diagonal: fragment k's orbitals of the file block its spin map names for spin s.
void READFRAGMENTS(int spin, const CalculationTable& table, Matrix& f);

}  // namespace qorix::fragorbital
