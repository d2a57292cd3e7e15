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

// Kind 1 on C (a beta pass of a restricted molecule only says [OK]).
void check_molecule_orbitals(int spin, const CalculationTable& table, SpinMatrices& m,
                             const Options& options, Outputs& out);
// Kind 2 on F against the molecule's S; leaves S F in m.work for the FO overlap matrix.
void check_fragment_orbitals(int spin, const CalculationTable& table, SpinMatrices& m,
                             const Options& options, Outputs& out);
// L and the FO overlap matrix: overlap mode 1 L = F^-1 C (each block inverted by the Crout LU)
// and F^T S F; overlap mode 0 L = F^T C and the unit matrix. Releases C, which no later step of
// the pass reads. Error 30 for a singular block.
void form_lcfo_and_fo_overlap(const CalculationTable& table, const Options& options,
                              SpinMatrices& m, TextWriter& report);
// Kind 3 on L against the FO overlap matrix; leaves (F^T S F) L in m.work.
void check_lcfo(int spin, SpinMatrices& m, const Options& options, Outputs& out);
// P(a, i) in %: the Mulliken gross population of FO a in MO i (overlap mode 1), 100 L(a,i)^2
// (overlap mode 0). Uses m.work from check_lcfo.
void form_fo_compositions(const Options& options, SpinMatrices& m);

// The MO-FO report of a spin (Qorix-MO-FO-alpha.txt or -beta.txt): its header, the diagram
// settings, the symmetry listing, the report writer's tables, and the CT/PL summary copied from
// its scratch file into it and into the main report.
// Fills the FO contribution sums of the orbitals.
void write_mo_fo_report(int spin, const RunInfo& run, const CalculationTable& table,
                        const Options& options, SpinOrbitals& orbitals, const SpinMatrices& m,
                        Outputs& out);

}  // namespace qorix::fragorbital
