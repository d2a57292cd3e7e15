/*
 * Compares the alpha and beta MOs of an unrestricted calculation through their overlap matrix,
 * with alpha MOs as rows and beta MOs as columns. project_alpha_beta() builds that matrix once and
 * passes it on. PROJECT() derives <S**2> from it, lists close matches and prints it; in master
 * mode its singular values and the eigenvalues of a density product follow. The row and column
 * roles must be kept, since the electron counts index them.
 */
#include "bondorder/spin_pairing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bondorder/linear_algebra.hpp"
#include "bondorder/matrix_print.hpp"
#include "bondorder/svd.hpp"
#include "bondorder/wave_function.hpp"

namespace qorix::bondorder {

// Forms C_alpha^T S C_beta in two products, going through S C_beta. The result is nbf x nbf even
// when there are fewer MOs, so nmo must not exceed nbf.
void alpha_beta_overlap(const Matrix& alpha, const Matrix& s, const Matrix& beta, Matrix& overlap) {
  const std::size_t nbf = s.rows(), nmo = alpha.cols();
  Matrix s_beta(nbf, beta.cols());
  gemm(s, Op::kNone, beta, Op::kNone, s_beta);
  overlap.resize(nbf, nbf);
  // MOs beyond NMO overlap nothing: their rows and columns stay zero.
  gemm_raw(Op::kTranspose, Op::kNone, nmo, beta.cols(), nbf, 1.0, alpha.data(), nbf,
           s_beta.data(), nbf, 0.0, overlap.data(), nbf);
}

// Starts from the pure-spin value and adds the beta electrons that find no alpha partner. For 2
// alpha and 1 beta electrons, sz is 0.5 and the first term 0.75; a beta MO lying fully in the
// alpha space gives 0.75 + 1 - 1 = 0.75, while a squared overlap sum of 0.98 gives 0.77.
double expected_s2(int alpha_electrons, int beta_electrons, const Matrix& overlap) {
  // Dividing by 2.0 keeps the half for an odd difference; integer division would lose it.
  const double sz = std::abs(alpha_electrons - beta_electrons) / 2.0;
  double paired = 0.0;
  for (int j = 1; j <= beta_electrons; ++j) {
    const double* column = overlap.column(static_cast<std::size_t>(j));
    for (int i = 0; i < alpha_electrons; ++i) paired += column[i] * column[i];
  }
  return sz * (sz + 1.0) + std::min(alpha_electrons, beta_electrons) - paired;
}

void EXPECTS2(TextWriter& report, int alpha_electrons, int beta_electrons, const Matrix& overlap) {
  report << " The <S**2> value is "
         << fmt::F(expected_s2(alpha_electrons, beta_electrons, overlap), 9, 5);
  report.end_line();
}

void NEWPAIRED(TextWriter& report, TextWriter& console, const Matrix& overlap) {
  const std::size_t n = overlap.rows();
  // SVDCMP works in place, so it gets a copy of the caller's matrix. Only the singular values are
  // reported; u and v are dropped.
  Matrix u = overlap;
  Matrix v(n, n);
  std::vector<double> w;
  console.end_line();
  console.write_free("Processing the S(AB) matrix...");
  ConvergencePause pause;
  pause.console = &console;
  SVDCMP(u, n, n, w, v, pause);
  report.end_line();
  report.write_free(" The overlap matrix for corresponding orbitals:");
  report.end_line();
  // The whole matrix was decomposed, virtual MOs included, so with fewer MOs than basis functions
  // the zero padding adds zero singular values to this list.
  for (std::size_t i = 1; i <= n; ++i) report.write_free(static_cast<long long>(i), w[i - 1]);
}

namespace {

// The match threshold is the single-precision 0.7 the list has always used.
constexpr double kCloseMatch = static_cast<double>(0.7f);
// Any other mode that reaches PROJECT covers all MOs.
constexpr int kProjectOccupied = 2;

// Both results are six characters wide, which keeps the columns of the match list aligned.
std::string occupied_mark(std::size_t mo, int occupied) {
  return mo <= static_cast<std::size_t>(occupied) ? " Occ. " : "      ";
}

// The eigenvalues of PA PB PA, the densities of the occupied alpha and beta MOs.
void write_t2_eigenvalues(const Header& header, const Orbitals& orbitals, TextWriter& report) {
  const auto nbf = static_cast<std::size_t>(header.nbf);
  Matrix pa, pb;
  DENSIT(0, 1, orbitals.symmetry_type, orbitals.occupation, orbitals.mos(1), pa);
  DENSIT(0, 2, orbitals.symmetry_type, orbitals.occupation, orbitals.mos(2), pb);
  Matrix pb_pa(nbf, nbf), product(nbf, nbf);
  gemm(pb, Op::kNone, pa, Op::kNone, pb_pa);
  // PB PA alone is not symmetric in general, but PA PB PA is when both densities are, and Jacobi
  // diagonalisation needs a symmetric matrix.
  gemm(pa, Op::kNone, pb_pa, Op::kNone, product);
  std::vector<double> eigenvalues;
  Matrix vectors;
  JACOBI(nbf, product, eigenvalues, vectors);
  report.end_line();
  report.write_free(" EIGENVALUES T**2(r)");
  for (std::size_t i = 1; i <= nbf; ++i)
    report.write_free(static_cast<long long>(i), eigenvalues[i - 1]);
  report.end_line();
}

}  // namespace

void PROJECT(TextWriter& report, int mode, int mo_count, const std::array<int, 2>& electrons,
             const Matrix& overlap) {
  report.end_line();
  report << fmt::I(electrons[0], 4) << " alpha- and " << fmt::I(electrons[1], 4)
         << " beta-spin electrons.";
  report.end_line();
  EXPECTS2(report, electrons[0], electrons[1], overlap);
  report.end_line();
  report.write_free("============= Matching Alpha- and Beta-Spin Molecular Orbitals =============");
  report.write_free("Alpha MO     Closely matching beta-spin MO (overlap integral between the two)");
  const bool occupied_only = mode == kProjectOccupied;
  const auto alpha_last = static_cast<std::size_t>(occupied_only ? electrons[0] : mo_count);
  const auto beta_last = static_cast<std::size_t>(occupied_only ? electrons[1] : mo_count);
  for (std::size_t i = 1; i <= alpha_last; ++i) {
    report << fmt::I(static_cast<long long>(i), 5) << occupied_mark(i, electrons[0]);
    bool matched = false;
    for (std::size_t j = 1; j <= beta_last; ++j) {
      // The sign of an MO is arbitrary, so only the size of the overlap counts.
      const double size = std::fabs(overlap(i, j));
      // The limit is slightly below 0.7 (about 0.69999999), so an overlap of exactly 0.7 is
      // listed. For orthonormal MOs at most two beta MOs can pass, as three squares of 0.49 would
      // exceed 1.
      if (size < kCloseMatch) continue;
      matched = true;
      report << fmt::I(static_cast<long long>(j), 5) << occupied_mark(j, electrons[1]) << " ("
             << fmt::F(size, 4, 2) << ")";
    }
    report << (matched ? " " : "   No close match found (overlap < 0.7)");
    report.end_line();
  }
  report.end_line();
  report.write_free("============= The OVERLAP MATRIX <alpha-spin MO|beta-spin MO> ==============");
  report << " for alpha (" << fmt::I(1, 5) << " to " << fmt::I(static_cast<long long>(alpha_last), 5)
         << ") and beta (" << fmt::I(1, 5) << " to " << fmt::I(static_cast<long long>(beta_last), 5)
         << ") MOs";
  report.end_line();
  report.write_free("BETA                       ALPHA-SPIN MOLECULAR ORBITALS");
  report.write_free("ORB.  " + std::string(70, '-'));
  PECHAT(report, 1, alpha_last, 1, beta_last, overlap);
}

void project_alpha_beta(const Header& header, const Options& options, const Orbitals& orbitals,
                        TextWriter& report, TextWriter& console) {
  // Tests the spin sets, not the density spins: an open shell with one set of MOs has nothing to
  // project, because mos(2) would return the alpha set again.
  if (header.spin_sets != 2 || options[kOptProjection] <= 0) return;
  const std::string rule(54, '-');
  console.end_line();
  console.write_free(rule);
  console.write_free(" Projecting the alpha-spin MOs on the beta-spin MOs...");
  console.write_free(rule);
  report.end_line();
  Matrix overlap;
  alpha_beta_overlap(orbitals.mos(1), orbitals.overlap, orbitals.mos(2), overlap);
  PROJECT(report, options[kOptProjection], header.nmo, header.nel, overlap);
  // The singular values and the T**2 eigenvalues are extra output for master mode; other runs end
  // with the overlap matrix.
  if (!options.master()) return;
  NEWPAIRED(report, console, overlap);
  write_t2_eigenvalues(header, orbitals, report);
}

}  // namespace qorix::bondorder
