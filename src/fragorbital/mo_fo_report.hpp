#pragma once
// The body of one spin's MO-FO report (MOPRNT): the dominant FO contributions of every MO up to
// LUMO+49, the long LCFO-MO output, the FO table and, on request, the FO overlap matrix and the
// LCFO-MO matrix; and the CT/PL summary of the spin, which goes to its own writer.
#include <span>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// What the report of one spin pass shows. Orbitals, FOs and basis functions all number N.
struct MoFoReportInput {
  int spin_set_count = 1;
  int spin = 1;                          // 1 alpha, 2 beta
  int overlap_mode = 1;                  // 1 overlap matrix present, 0 orthogonal basis
  std::span<const int> basis_counts;     // per fragment 1..NF
  int molecule_occupied = 0;             // the HOMO's number
  std::span<const int> occupied_counts;  // per fragment 1..NF, for this spin
  const Matrix* lcfo = nullptr;          // L(a, i): coefficient of FO a in MO i
  const Matrix* composition = nullptr;   // P(a, i): share (%) of FO a in MO i
  const Matrix* fo_overlap = nullptr;    // S'(a, b)
  std::span<const float> mo_energies;    // eV, MO i at [i-1]
  std::span<const float> fo_energies;    // eV, FO a at [a-1]
  std::span<const int> symmetry_index;   // [0] the number of types, [i] the type of MO i
  std::span<const std::string> symmetry_types;  // type t at [t-1], 5 characters
  std::span<const std::string> fo_labels;       // FO a at [a-1], 5 characters
  float print_threshold = 0.1f;          // 1.0, 0.1 or 0.01 (%)
  bool print_fo_overlap = false;
  bool print_lcfo = false;
};

// Every FO's summed contribution (%) to the occupied and to the unoccupied MOs of the spin; the
// diagram data files filter on them.
struct FoContributionSums {
  std::vector<double> occupied;    // FO a at [a-1]
  std::vector<double> unoccupied;
};

// Writes the report sections into `report` and the CT/PL summary into `summary`, which the caller
// then copies behind the report and into the main report.
void MOPRNT(const MoFoReportInput& input, TextWriter& report, TextWriter& summary,
            FoContributionSums& sums);

}  // namespace qorix::fragorbital
