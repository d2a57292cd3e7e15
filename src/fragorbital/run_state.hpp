#pragma once
// The state of one Qorix-FO run, in the parts that change at different times: the calculation
// table (headers and energies), the options, the run-wide values, the per-spin orbital data and
// matrices, and the open outputs. Each step receives only the parts it reads or fills.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "fragorbital/scratch_files.hpp"

namespace qorix::fragorbital {

// Revision held in single precision, as the headers compare it and the reports print it.
inline constexpr float kRevisionFo = 6.52f;
inline constexpr int kMaxFragments = 9999;

// ---- Options (the parameter file) -------------------------------------------------------------

// Option vector entries, numbered as the report and the parameter keywords know them.
enum OptionEntry : int {
  kOptMaster = 1,      // 0 off, 1 ZQ-MASTER, 2 NOCHECK
  kOptCdaFlag = 2,     // 1 when the charge decomposition analysis runs; set after the checks
  kOptRunMode = kOptCdaFlag,  // an analysis run's mode is its CDA flag
  kOptMoFo = 3,        // energy-level files
  kOptFoOverlap = 4,   // FO overlap matrix in the MO-FO reports
  kOptNoSymm = 5,      // one symmetry type for all orbitals
  kOptLcfo = 6,        // LCFO-MO matrix in the MO-FO reports
  kOptNoNormCheck = 7, // a failed wave-function check does not end the run
  kOptMixing = 8,      // guess wave function with FO mixing before the analysis
  kOptPackage = 9,     // package code of the run
  kOptOverlapMode = 10 // overlap mode of the run (0 or 1 in an analysis run)
};

struct OptionVector {
  std::array<int, 11> entries{};  // entries[1..10]; entries[0] unused
  int& operator[](int entry) { return entries[static_cast<std::size_t>(entry)]; }
  int operator[](int entry) const { return entries[static_cast<std::size_t>(entry)]; }
};

// One mixing record of the parameter file, values taken from its fixed columns.
struct MixingRecord {
  int spin = 1;          // 1 from a "MIXING " record, 2 from a "MIXINGBETA" record
  int fo1 = 0;           // FO of fragment 1 in its own orbital order
  int fo2 = 0;           // FO of fragment 2 in its own orbital order
  double fraction = 0;   // Mulliken share of the other FO in each new orbital
  double overlap = 0;    // the two FOs' overlap as the user states it
  bool readable = true;  // every field held a number
  std::string record;    // the record as read (256 characters, blank-padded)
};

struct Options {
  OptionVector opts;
  float drawing_threshold = 4.0f;  // %
  float shift_first = 0.0f;        // FO energy shift of fragment 1 (eV)
  float shift_rest = 0.0f;         // FO energy shift of fragments 2..NF (eV)
  float print_threshold = 0.1f;
  float xpose = 0.0f;
  float energy_window = 100.0f;    // eV, its absolute value after reading
  // Mixing records in file order (records with "#" are not among them); the guess
  // construction picks those of its spin set.
  std::vector<MixingRecord> mixing;
  bool parameter_file_present = false;
  // No INPUT.c: only the guess wave function of the whole system is built from the fragments.
  bool new_guess_mode = false;

  bool new_guess() const { return new_guess_mode; }
  int cda_flag() const { return opts[kOptCdaFlag] == 1 ? 1 : 0; }
  int package_code() const { return opts[kOptPackage]; }
  int overlap_mode() const { return opts[kOptOverlapMode]; }
};

// ---- Calculation table ------------------------------------------------------------------------

// One calculation: index 0 the whole molecule, k = 1..NF fragment k. Counts per spin slot:
// slot 1 serves as alpha, slot 2 as beta (FLIP swaps which file block fills which slot).
struct Calculation {
  int spin_sets = 0;       // 1 also for a two-set file whose alpha or beta count is 0
  int file_spin_sets = 0;  // the spin blocks its INPUT.c, INPUT.e and INPUT.g hold
  int basis_count = 0;
  std::array<int, 2> occupied{};      // [slot-1]
  std::array<int, 2> removed_core{};  // [slot-1]
  int charge = 0;
  std::array<int, 2> spin_map{1, 2};  // [spin-1]: file block serving that spin
  std::array<double, 2> energy{};     // SCF and second (MP2) total energy, hartree
  bool flipped() const { return spin_map[0] != 1 || spin_map[1] != 2; }
};

struct CalculationTable {
  std::vector<Calculation> calc;     // 0..NF
  std::array<double, 2> fragment_energy_sum{};  // the fragment sum row of the energies
  int nf = 0;
  // Sums over the fragments 1..NF.
  int basis_sum = 0, charge_sum = 0, alpha_sum = 0, beta_sum = 0;

  Calculation& operator[](int k) { return calc[static_cast<std::size_t>(k)]; }
  const Calculation& operator[](int k) const { return calc[static_cast<std::size_t>(k)]; }
  const Calculation& molecule() const { return calc.front(); }
  // First basis function (and FO) of fragment k, minus one.
  int offset(int k) const {
    int o = 0;
    for (int m = 1; m < k; ++m) o += calc[static_cast<std::size_t>(m)].basis_count;
    return o;
  }
};

// ---- Run-wide values --------------------------------------------------------------------------

struct RunInfo {
  int spin_set_count = 1;  // 1, or 2 when any calculation is open-shell
  int n = 0;               // the molecule's basis functions = MOs = FOs
  double cards_energy = 0.0;  // first-cycle energy of a run whose guess came from cards
  bool cards_found = false;
};

// ---- Per-spin data ----------------------------------------------------------------------------

inline constexpr int kMaxSymmetryTypes = 20;

// Symmetry type table and index of the molecule's MOs for one spin.
struct SymmetryTypes {
  std::vector<std::string> labels;  // labels[t-1], 5 characters each
  std::vector<int> index;           // index[0] = number of types, index[i] = type of MO i
  int count() const { return index.empty() ? 0 : index[0]; }
};

// What one spin pass reads from the intermediate files (rebuilt in every pass).
struct SpinOrbitals {
  int spin = 1;
  // Orbital energies in eV as read: column 0 the molecule's MOs, column 1 the FOs; [i-1].
  std::vector<float> mo_energy, fo_energy;
  std::vector<std::string> fo_labels;  // [a-1], 5 characters
  std::vector<int> signed_fragment;    // [a-1]: +k occupied FO of fragment k, -k otherwise
  SymmetryTypes symmetry;
  // Each FO's summed contribution (%) to the unoccupied and to the occupied MOs of the spin,
  // filled by the MO-FO report writer and read by the diagram data files; [a-1].
  std::vector<double> fo_sum_unoccupied, fo_sum_occupied;
};

// The matrices of one spin pass, all N x N, column-major, 1-based element access. The products
// that several steps read (S C, S F, (F^T S F) L) are not kept here: each is a named value of
// the pass, handed to the steps that read it (fo_transformation.hpp).
struct SpinMatrices {
  Matrix overlap;     // S of the basis functions (unit matrix in overlap mode 0)
  Matrix mo;          // C: C(mu, i) coefficient of basis function mu in MO i
  Matrix fo;          // F: block-diagonal by fragment, column a is FO a in the basis functions
  Matrix lcfo;        // L: L(a, i) coefficient of FO a in MO i, C = F L
  Matrix fo_overlap;  // F^T S F (unit matrix in overlap mode 0)
  Matrix composition; // P(a, i): share in % of FO a in MO i
};

// An n x n matrix of zeros, reusing the storage when the shape already fits.
inline void make_zero_square(Matrix& m, int n) {
  const auto order = static_cast<std::size_t>(n);
  if (m.rows() != order || m.cols() != order)
    m.resize(order, order, 0.0);
  else
    m.fill(0.0);
}

// Basis functions (and FOs) of one fragment: rows and columns offset+1 .. offset+size.
struct FragmentBlock {
  int offset = 0;
  int size = 0;
};
inline std::vector<FragmentBlock> fragment_blocks(const CalculationTable& table) {
  std::vector<FragmentBlock> blocks;
  int offset = 0;
  for (int k = 1; k <= table.nf; ++k) {
    blocks.push_back({offset, table[k].basis_count});
    offset += table[k].basis_count;
  }
  return blocks;
}

// ---- Outputs ----------------------------------------------------------------------------------

struct Outputs {
  TextWriter console;
  TextWriter report;  // Qorix-FO.txt
  ScratchFiles scratch;
};

}  // namespace qorix::fragorbital
