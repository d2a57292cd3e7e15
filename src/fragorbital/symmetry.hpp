#pragma once
// The molecule's MOs grouped by their symmetry labels (READSY, WRTSYMM) and the printer of a
// symmetric matrix's lower triangle (SYMMAT).
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// The symmetry types of the n MOs of spin s from INPUT.g (the beta block for spin 2 of a two-set
// molecule), or one type "na" with NOSYMM. Lists the types on the console when there are
// several. The file holds file_spin_sets blocks (two also where the molecule counts as one set
// for lack of alpha or beta electrons). Errors 6 (no INPUT.g), 9 (a short file or a record
// beyond the blocks) and 210 (more than 20 types).
SymmetryTypes READSY(int n, int spin, int molecule_spin_sets, int file_spin_sets, bool nosymm,
                     TextWriter& console);

// The MO numbers of every type, the occupied ones before the " UMO:" marker, into the file and a
// summary per type on the console.
void WRTSYMM(TextWriter& console, TextWriter& file, int spin, int n, const SymmetryTypes& types,
             int occupied);

// The strict lower triangle of the leading n x n block of a, in blocks of 10 columns.
void SYMMAT(TextWriter& file, int n, const Matrix& a);

}  // namespace qorix::fragorbital
