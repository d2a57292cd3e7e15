#pragma once
// Mulliken populations that tie the molecule to its fragments: the gross population of every
// basis function in the molecule and in the isolated fragments, every fragment's population in
// the AO basis and in the FO basis (which must agree), and the per-spin Mayer bond-order
// contributions between fragments.
#include <span>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// Populations gathered over the spin passes and printed after them.
class PopulationTables {
 public:
  enum Basis { kAoBasis = 1, kFoBasis = 2 };
  enum Source { kMolecule = 1, kIsolatedFragments = 2 };

  PopulationTables(int basis_count, int fragment_count, int spin_set_count);

  int basis_count() const { return n_; }
  int fragment_count() const { return nf_; }
  int spin_set_count() const { return spin_sets_; }
  // Population of fragment f for spin s (1 alpha, 2 beta) in the AO or FO basis.
  double& fragment(int f, int spin, Basis basis);
  double fragment(int f, int spin, Basis basis) const;
  // The populations of fragments 1..NF for spin s in one basis.
  std::span<double> fragments(int spin, Basis basis) { return {&fragment(1, spin, basis), static_cast<std::size_t>(nf_)}; }
  // Gross populations of the basis functions for spin s (spin 2 only with two spin sets).
  std::span<double> ao(int spin, Source source);
  std::span<const double> ao(int spin, Source source) const;
  // A closed shell counts its one orbital set for both spins (fragment populations only).
  void copy_alpha_to_beta();

 private:
  int n_, nf_, spin_sets_;
  std::vector<double> fragments_;  // (f, s, basis)
  std::vector<double> aos_;        // (j, s, source)
};

// The Mulliken populations below take the product sc = S c of the overlap matrix and the orbital
// matrix, which the wave-function checks have formed already; each is then one pass over c.

// Gross population of every row j from the orbitals (columns) k that are taken: the sum over those
// k of c(j, k) sc(j, k), that is of c(j, k) c(l, k) S(j, l) over all l.
std::vector<double> gross_populations(const Matrix& c, const Matrix& sc, std::span<const char> taken);
// The first `occupied` columns taken.
std::vector<char> first_columns(std::size_t n, int occupied);

// Adds the gross populations of the basis functions to `populations`. Mode 1: the occupied MOs
// 1..occupied of c; any other mode: the occupied FOs (positive signed fragment index) of the FO
// matrix c.
void AOPOP(int mode, int occupied, const Matrix& c, const Matrix& sc,
           std::span<const int> signed_fragment, std::span<double> populations);

// Adds the gross populations of the first `occupied` orbitals of c, summed per fragment
// (|signed fragment index| of the row), to fragment_populations[f-1].
void FRAGMENTPOP(int occupied, std::span<const int> signed_fragment, const Matrix& c,
                 const Matrix& sc, std::span<double> fragment_populations);

// p = the density of the first `occupied` orbitals (columns) of c, occupation 1.
void DENSIT(int occupied, const Matrix& c, Matrix& p);

// The Mayer bond-order contributions of one spin between fragments: B(a, b) = 2 times the sum over
// basis functions mu of a and nu of b of (PS)(mu, nu) (PS)(nu, mu); an NF x NF matrix. sc = S c.
Matrix bond_order_contributions(int fragment_count, std::span<const int> signed_fragment,
                                int occupied, const Matrix& c, const Matrix& sc);

// The bond-order contributions of spin s printed into the report.
void BOND(TextWriter& report, int spin, int fragment_count, std::span<const int> signed_fragment,
          int occupied, const Matrix& c, const Matrix& sc);

// Writes the fragment population table after the spin loop.
void write_fragment_populations(TextWriter& report, const PopulationTables& tables);

// Fragment populations must not depend on the basis: a difference above 0.1 electron between the
// AO and FO basis for any fragment and spin is reported and ends the run with error code 20.
void check_fragment_populations(TextWriter& report, TextWriter& console,
                                const PopulationTables& tables);

// AO labels of INPUT.ao for the packages whose converter writes it; blank labels otherwise or
// when the file is missing (with a message on the console).
std::vector<std::string> read_ao_labels(int package_code, int basis_count, TextWriter& console);

// The AO population table: isolated fragments, molecule, their difference and its mark.
// fragment_of[j-1] is the fragment owning basis function j.
void write_ao_populations(TextWriter& report, const PopulationTables& tables,
                          std::span<const std::string> labels, std::span<const int> fragment_of);

}  // namespace qorix::fragorbital

namespace qorix::fragorbital {

// Heads the records of the wave-function checks' largest coefficients, which follow it.
void write_largest_coefficient_heading(TextWriter& report);

}  // namespace qorix::fragorbital
