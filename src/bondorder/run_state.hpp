#pragma once
// The state of a Qorix-L run in the parts that change at different times: the INPUT.c header, the
// option vector, the fragments, the orbitals and densities, the fragment results and the open
// result files. Each step receives only the parts it reads or fills.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

inline constexpr double kProgramRevision = 6.52;

// The INPUT.c header (records 1 to 7).
struct Header {
  std::array<std::string, 4> titles;  // records 1-4: checkpoint line, title, route, source file
  int overlap_mode = 0;               // 1 overlap matrix present (MPA), 0 orthogonal basis (ZDO)
  int spin_sets = 1;                  // 1 restricted, 2 unrestricted
  int package_code = 0;
  int nbf = 0;                        // basis functions
  int nmo = 0;                        // MOs
  std::array<int, 2> nel = {0, 0};    // occupied alpha and beta orbitals
  std::array<int, 2> removed_core = {0, 0};
  int charge = 0;

  // 1: one spin set with equal alpha and beta counts, whose total density is twice the alpha
  // density; 2 for every other calculation.
  int density_spins() const { return spin_sets == 1 && nel[0] == nel[1] ? 1 : 2; }
};

// Entries of the option vector, numbered as the report and the parameter file know them.
enum OptionEntry : int {
  kOptMaster = 1,               // ZQ-MASTER
  kOptMultiCenter = 2,          // highest multi-center order: 0, 3..6
  kOptOverlapEigenvectors = 3,  // S-EIGV
  kOptLowdin = 4,               // 1 on, 0 off, -1 off for a linearly dependent basis
  kOptNoSymmetry = 5,           // NOSYMM
  kOptProjection = 6,           // 0 off, 2 occupied MOs, 3 all MOs
  kOptGuess = 7,                // GUESS=CARDS (package code 18 only)
  kOptPackage = 9,
  kOptOverlapMode = 10,
  kOptFrontier = 11,            // MO-ANALYSIS
};

struct Options {
  std::array<int, 12> entries{};
  int& operator[](OptionEntry entry) { return entries[static_cast<std::size_t>(entry) - 1]; }
  int operator[](OptionEntry entry) const { return entries[static_cast<std::size_t>(entry) - 1]; }
  bool master() const { return (*this)[kOptMaster] == 1; }
  bool lowdin() const { return (*this)[kOptLowdin] == 1; }
};

// Fragment-definition modes of INPUT.ind.
inline constexpr int kModeUserFragments = 0;
inline constexpr int kModeAtoms = 2;

struct Fragments {
  int mode = 0;
  int count = 0;                        // NFRAG: the largest owner
  std::vector<int> owner;               // owner[i - 1]: fragment of basis function i, 1..count
  std::vector<std::string> symbols;     // count texts of 2 characters, blank unless mode 2
  std::vector<std::string> ao_labels;   // nbf texts of 12 characters

  int owner_of(std::size_t basis_function) const { return owner[basis_function - 1]; }
};

// Orbitals and the matrices built from them. Every matrix is column-major with 1-based access.
struct Orbitals {
  // coefficients[s](i, k): coefficient of basis function i in MO k of spin s (0 alpha, 1 beta);
  // nbf x nmo. With one spin set in INPUT.c only coefficients[0] is filled and serves both spins.
  std::array<Matrix, 2> coefficients;
  Matrix overlap;                        // S, nbf x nbf (the unit matrix in overlap mode 0)
  Matrix occupation;                     // nmo x 2: occupation(k, s) 1.0 for k <= NEL(s)
  std::vector<int> symmetry_type;        // 0..nmo; element 0 holds the number of types

  // The MOs of spin 1 or 2; a file with one spin set serves both spins with its one set.
  const Matrix& mos(int spin) const {
    return spin == 2 && coefficients[1].rows() > 0 ? coefficients[1] : coefficients[0];
  }
};

// Densities of one run; spin s = 1 alpha, 2 beta. With one density spin only spin[0] is filled.
struct Densities {
  std::array<Matrix, 2> spin;            // P_s
  std::array<Matrix, 2> spin_ps;         // P_s S, two density spins only
  Matrix total_ps;                       // P S of the total density P

  // P_s S, or for one density spin the total (P*S) = 2 P_alpha S (the caller halves it).
  const Matrix& spin_ps_of(int density_spins, int s) const {
    return density_spins == 1 ? total_ps : spin_ps[static_cast<std::size_t>(s - 1)];
  }
};

// Per-fragment results, all NFRAG x NFRAG unless stated; (A, B) 1-based.
struct FragmentResults {
  Matrix bond_orders;                    // ADDBO of the total (P*S): Wiberg-type index W
  std::array<Matrix, 2> spin_components; // MB: 2 x ADDBO of P_s S
  std::array<Matrix, 2> overlap_populations;  // TOP(A, B, s), filled only for A > B
  std::vector<double> total_valence;     // V, NFRAG
  std::vector<double> free_valence;      // F, NFRAG
  // Gross population of basis function i, spin s (1, 2), method m (1 Mulliken, 2 Lowdin).
  std::vector<double> populations;       // nbf x 2 x 2
  std::size_t nbf = 0;
  double& population(std::size_t i, int s, int m) {
    return populations[((static_cast<std::size_t>(m) - 1) * 2 + static_cast<std::size_t>(s) - 1) * nbf + i - 1];
  }
  double population(std::size_t i, int s, int m) const {
    return populations[((static_cast<std::size_t>(m) - 1) * 2 + static_cast<std::size_t>(s) - 1) * nbf + i - 1];
  }
};

// The result files: names are blank (empty) when master mode lets another fragment mode through.
struct ResultFiles {
  std::string report_name, attribute_name, pseudobond_name;
  TextWriter report;       // open from the report head to the finish
  TextWriter attributes;   // open from the naming of the files to the valence table
  TextWriter pseudobonds;
};

}  // namespace qorix::bondorder
