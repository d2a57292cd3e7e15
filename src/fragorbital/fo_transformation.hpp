#pragma once
// The molecule's MOs in the basis of the fragment orbitals: the wave-function checks (CHECKW),
// the LCFO-MO matrix L (C = F L), the FO overlap matrix F^T S F, the FO compositions, and the
// frame of each spin's MO-FO report. F is block-diagonal by fragment, so its inverse and every
// product with it work block by block.
#include "common/matrix.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

enum CheckKind : int {
  kCheckMo = 1,     // the molecule's MOs in the basis functions (LCAO-MO)
  kCheckFo = 2,     // the FOs in the basis functions (LCAO-FO)
  kCheckLcfo = 3,   // the MOs in the FOs (LCFO-MO)
  kCheckGuess = -2  // the FOs of a guess wave function: reports only
};

// The wave-function check of the orbitals in the columns of x, given sx = S x: the console
// verdict, a report line per orbital whose norm deviates from 1 by more than 0.05, the largest
// coefficient, its record on the scratch file (kinds 1 to 3) and error 11 unless NO-NORM-CHECK
// or the master flag is set. The caller has opened the console line.
void check_wave_function(int kind, int spin, const Matrix& x, const Matrix& sx,
                         const Options& options, Outputs& out);
// The same check forming S x itself.
void CHECKW(int kind, int spin, const Matrix& x, const Matrix& s, const Options& options,
            Outputs& out);

// The products below are each formed once per spin pass and handed to every step that reads
// them: S C (the MO check, the molecule's populations and bond orders, the LCFO-MO check), S F
// (the FO check, the isolated fragments' populations, the FO overlap matrix) and (F^T S F) L
// (the LCFO-MO check, the populations in the FO basis, the compositions).

// S C of one spin.
Matrix overlap_times_mo(const Matrix& overlap, const Matrix& mo);
// S F for the block-diagonal F: column block k is S(:, block k) F(block k, block k).
Matrix overlap_times_fo(const CalculationTable& table, const Matrix& overlap, const Matrix& fo);

// Kind 1 on C, given S C (a beta pass of a restricted molecule only says [OK]).
void check_molecule_orbitals(int spin, const CalculationTable& table, const Matrix& mo,
                             const Matrix& overlap_mo, const Options& options, Outputs& out);
// Kind 2 on F against the molecule's S, given S F.
void check_fragment_orbitals(int spin, const Matrix& fo, const Matrix& overlap_fo,
                             const Options& options, Outputs& out);
// The FO overlap matrix: F^T (S F) in overlap mode 1, formed in the storage of S F, which no
// later step reads; the unit matrix in overlap mode 0.
Matrix fo_overlap_matrix(const CalculationTable& table, const Options& options, const Matrix& fo,
                         Matrix overlap_fo);
// L from C, in the storage of C, which no later step of the pass reads: overlap mode 1 solves
// F L = C block by block through the Crout LU of each block (error 30 for a block with a zero
// row), overlap mode 0 L = F^T C.
Matrix lcfo_matrix(const CalculationTable& table, const Options& options, const Matrix& fo,
                   Matrix mo, TextWriter& report);
// (F^T S F) L, which is F^T (S C) since F L = C: formed in the storage of S C, which no later
// step reads. Overlap mode 0: L itself (the FO overlap matrix is the unit matrix).
Matrix fo_overlap_times_lcfo(const CalculationTable& table, const Options& options,
                             const Matrix& fo, Matrix overlap_mo, const Matrix& lcfo);
// Kind 3 on L against the FO overlap matrix, given (F^T S F) L.
void check_lcfo(int spin, const Matrix& lcfo, const Matrix& fo_overlap_lcfo, const Options& options,
                Outputs& out);
// P(a, i) in %: the Mulliken gross population of FO a in MO i (overlap mode 1), 100 L(a,i)^2
// (overlap mode 0); formed in the storage of (F^T S F) L.
Matrix fo_compositions(const Options& options, const Matrix& lcfo, const Matrix& fo_overlap,
                       Matrix fo_overlap_lcfo);

// The MO-FO report of a spin (Qorix-MO-FO-alpha.txt or -beta.txt): its header, the diagram
// settings, the symmetry listing, the report writer's tables, and the CT/PL summary copied from
// its scratch file into it and into the main report.
// Fills the FO contribution sums of the orbitals.
void write_mo_fo_report(int spin, const RunInfo& run, const CalculationTable& table,
                        const Options& options, SpinOrbitals& orbitals, const SpinMatrices& m,
                        Outputs& out);

}  // namespace qorix::fragorbital
