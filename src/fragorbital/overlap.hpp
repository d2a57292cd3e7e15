#pragma once
// The overlap matrices of the molecule (INPUT.o) and of the fragments (INPUT.o<k>, as one
// block-diagonal matrix), and the check that the molecule's basis is the fragments' bases in
// order.
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// S of order n: the unit matrix, filled from INPUT.o in overlap mode 1. A missing file: its
// console line, a pause of 5 s and error 6; a short or unreadable file: error 9.
void READS(int overlap_mode, int n, Matrix& s);
// The fragments' overlap matrices as diagonal blocks of one matrix of the molecule's order.
void READSFR(int overlap_mode, const CalculationTable& table, Matrix& s);

// Deviation of the molecule's overlap matrix from the fragments' inside each fragment block:
// dev[k] for k = 1..NF, dev[0] their sum.
std::vector<double> mapping_deviations(const Matrix& s, const Matrix& s_fragments,
                                       const CalculationTable& table);
// The report and console lines of the mapping check; error 12 when it fails. Overlap mode 1 only.
void mapping_check(const Matrix& s, const Matrix& s_fragments, const CalculationTable& table,
                   const Options& options, TextWriter& console, TextWriter& report);

}  // namespace qorix::fragorbital
