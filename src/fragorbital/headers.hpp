#pragma once
// The header records of INPUT.c and INPUT.c<k> in the calculation table, the run's package code
// and overlap mode, and the checks that the fragments add up to the whole molecule.
#include <string>

#include "common/fortran_format.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// INPUT.c<k> for k >= 1, INPUT.c for 0.
std::string coefficient_file(int k);

// The fragments present: INPUT.c1, INPUT.c2, ... up to the first missing number (at most 9999).
// None: the message naming INPUT.c1 and error 6.
int count_fragments();

// Reads the headers of the molecule (not in new-guess mode) and of fragments 1..NF into the
// table (whose spin maps the parameter file has set), with their console lines, and fills the
// fragment sums. The run's package code and overlap mode come from the molecule's header (from
// fragment 1 in new-guess mode); a fragment file of another package or overlap mode stops the
// run with error 3, since one analysis cannot mix them. Errors 9 (revision, unreadable record),
// 3 (overlap mode) and 4 (MO count).
void read_headers(CalculationTable& table, Options& options, TextWriter& console);

// The basis-function check and, with more than one fragment, the electron and charge checks and
// the first block of the option echo (errors 5, 7, 8, 13); then an empty line.
void check_consistency(const CalculationTable& table, const Options& options, TextWriter& console);

// 1 when the charge decomposition applies: several fragments with an overlap matrix, or two
// fragments of an orthogonal basis.
int cda_flag(int nf, int overlap_mode);

// 2 when any calculation holds two spin sets or unequal alpha and beta counts, else 1.
int spin_set_count(const CalculationTable& table);

}  // namespace qorix::fragorbital
