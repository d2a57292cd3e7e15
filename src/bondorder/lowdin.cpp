/*
 * Computes populations and Wiberg bond orders in the Lowdin basis. SONEHALF comes first: it
 * diagonalises the overlap matrix and either sets the option to -1 and stops, or stores S^(1/2) in
 * the scratch and empties the list of bond sums. lowdin_step then runs once per density spin,
 * alpha before beta, forming S^(1/2) P S^(1/2), taking populations from its diagonal and appending
 * its fragment sums. BONDPR finds those sums by position and prints them, while
 * write_lowdin_status explains a skipped analysis in the report.
 */
#include "bondorder/lowdin.hpp"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "bondorder/error_exit.hpp"
#include "bondorder/linear_algebra.hpp"
#include "bondorder/matrix_print.hpp"
#include "bondorder/two_center.hpp"
#include "bondorder/wave_function.hpp"
#include "common/error.hpp"

namespace qorix::bondorder {
namespace {

// Eigenvalues (ascending) and eigenvectors of the symmetric matrix s by LAPACK's divide and
// conquer, the fastest of its solvers for the whole spectrum with eigenvectors; they form in
// place of a copy of s.
void lapack_eigen(const Matrix& s, std::vector<double>& d, Matrix& v) {
  const std::size_t n = s.rows();
  // The solver overwrites its input with the eigenvectors, so it is given the copy and s stays
  // intact.
  v = s;
  d.assign(n, 0.0);
  if (n == 0) return;
  // Every allowed thread, whatever the size: the last bits of the eigenvalues and vectors depend
  // on how many threads share the solver's steps, and the reports are made with all of them.
  const BlasCallThreads threads(std::numeric_limits<double>::infinity());
  const auto order = static_cast<lapack_int>(n);
  const lapack_int info = LAPACKE_dsyevd(LAPACK_COL_MAJOR, 'V', 'U', order, v.data(), order, d.data());
  // Any non-zero result, whether a failed convergence or a rejected argument, ends as the
  // eigenvalue error. The empty detail leaves the code's own message to explain it.
  if (info != 0) throw QorixError(kErrEigenvalues, "");
}

// V diag(d^power) V^T, formed as W W^T with W = V diag(d^(power/2)).
Matrix spectral_power(const Matrix& v, const std::vector<double>& d, double power) {
  const std::size_t n = v.rows();
  Matrix w = v;
  for (std::size_t k = 1; k <= n; ++k) {
    // The power is halved because W W^T applies each factor twice. For power 0.5 and d = 16 the
    // factor is 2, and 2 * 2 = 4 is the root of 16. The eigenvalues must be positive, which
    // SONEHALF checks before it calls this.
    const double factor = std::pow(d[k - 1], power / 2.0);
    double* column = w.column(k);
    for (std::size_t i = 0; i < n; ++i) column[i] *= factor;
  }
  Matrix result(n, n);
  syrk(w, Op::kNone, result);
  return result;
}

void print_titled(TextWriter& report, const char* title, const Matrix& a) {
  report.write_free();
  report.write_free(title);
  PECHAT(report, 1, a.rows(), 1, a.rows(), a);
}

// Y = X P X for the density P = sum over the MOs k of occupation(k) c_k c_k^T of one spin, as
// (X C_w)(X C_w)^T with the occupied MOs weighted by the root of their occupation.
Matrix lowdin_density(const Matrix& x, const Matrix& mos, const Matrix& occupation, int spin) {
  const std::size_t nbf = x.rows(), nmo = mos.cols();
  const auto s = static_cast<std::size_t>(spin);
  std::vector<std::size_t> taken;
  bool negative = false;
  for (std::size_t k = 1; k <= nmo; ++k) {
    const double w = occupation(k, s);
    // Empty MOs add nothing to the density, so leaving them out shrinks the products below to the
    // occupied columns.
    if (w == 0.0) continue;
    taken.push_back(k);
    negative = negative || w < 0.0;
  }
  Matrix y(nbf, nbf);
  if (negative) {  // no root to take: the density itself, between two factors of X
    Matrix p, half(nbf, nbf);
    DENSIT(0, spin, {}, occupation, mos, p);
    gemm(p, Op::kNone, x, Op::kNone, half);
    gemm(x, Op::kNone, half, Op::kNone, y);
    return y;
  }
  // With no occupied MO there is no column to multiply, so the products are skipped.
  if (taken.empty()) return y;
  Matrix weighted(nbf, taken.size()), d(nbf, taken.size());
  for (std::size_t n = 0; n < taken.size(); ++n) {
    // The root enters twice through the product of d with its transpose: an occupation of 0.25
    // gives 0.5 here and 0.25 again in y.
    const double root = std::sqrt(occupation(taken[n], s));
    const double* c = mos.column(taken[n]);
    double* target = weighted.column(n + 1);
    for (std::size_t i = 0; i < nbf; ++i) target[i] = root * c[i];
  }
  gemm(x, Op::kNone, weighted, Op::kNone, d);
  syrk(d, Op::kNone, y);
  return y;
}

}  // namespace

// The limit grows with the matrix size and the largest eigenvalue. For n = 100 and largest = 5 it
// is about 1.1e-13, so 1e-14 counts as dependent and 1e-10 does not. A negative largest is raised
// to 0, so zero and negative eigenvalues count as dependent in every case.
bool dependent_eigenvalue(double eigenvalue, std::size_t n, double largest) {
  const double rounding =
      static_cast<double>(n) * std::numeric_limits<double>::epsilon() * std::max(largest, 0.0);
  return eigenvalue <= rounding;
}

void SONEHALF(int& lowdin_option, bool master, bool print_eigenvectors, const Matrix& overlap,
              LowdinScratch& scratch, TextWriter& report, TextWriter& console) {
  const std::size_t n = overlap.rows();
  console.write_free();
  console.write_free("Processing the overlap matrix...");
  std::vector<double> d;
  Matrix v;
  // Printed eigenvectors and the master mode go through JACOBI, which gets its own copy of the
  // overlap matrix; other runs use the LAPACK solver.
  if (print_eigenvectors || master) {
    Matrix work = overlap;
    JACOBI(n, work, d, v);
  } else {
    lapack_eigen(overlap, d, v);
  }

  // The maximum is searched for rather than taken from the end, so the test needs no particular
  // order of the eigenvalues. The check for an empty list avoids dereferencing its end.
  const double largest = d.empty() ? 0.0 : *std::max_element(d.begin(), d.end());
  for (std::size_t k = 1; k <= n; ++k) {
    // The loop runs on after a hit, so the report lists each dependent eigenvalue with its index.
    if (!dependent_eigenvalue(d[k - 1], n, largest)) continue;
    report.line(" WARNING! Linear dependent basis set, eig(S)=" + fmt::F(d[k - 1], 12, 4) + " i=" +
                fmt::I(static_cast<long long>(k), 4));
    lowdin_option = -1;
  }
  // The option is tested, not the loop's finding, so a -1 passed in by the caller also ends here.
  // The scratch is then left as it was, and lowdin_step must not be run on it.
  if (lowdin_option == -1) {
    const std::string rule = " " + std::string(44, '-');
    console.line(rule);
    console.line("  WARNING! The basis set is linear-dependent!");
    console.line(rule);
    report.end_line();
    report.line(" The Lowdin analysis and printing of the overlap matrix");
    report.line(" eigenvectors will not be done. It is recommended to");
    report.line(" re-run this calculation with another basis set.");
    report.end_line();
    return;
  }

  if (print_eigenvectors) {
    report.write_free();
    report.write_free(" EIGENVALUES OF THE OVERLAP MATRIX");
    for (std::size_t k = 1; k <= n; ++k) report.write_free(static_cast<long long>(k), d[k - 1]);
    print_titled(report, " EIGENVECTORS OF THE OVERLAP MATRIX", v);
  } else {
    SORTS(report, d);
  }

  scratch.overlap_half = spectral_power(v, d, 0.5);
  // BONDPR takes the sums by position, so leftovers from an earlier call would be read as this
  // one's.
  scratch.bond_sums.clear();
  if (!print_eigenvectors) return;
  print_titled(report, " THE S**(1/2) MATRIX", scratch.overlap_half);
  // The inverse root serves the printout alone, so it is not kept in the scratch.
  const Matrix minus_half = spectral_power(v, d, -0.5);
  print_titled(report, " THE S**(-1/2) MATRIX", minus_half);
  // In exact arithmetic this product is the unit matrix, so the printout shows how well the two
  // roots match. It needs both master and print_eigenvectors.
  if (master) {
    Matrix product(n, n);
    gemm(minus_half, Op::kNone, scratch.overlap_half, Op::kNone, product);
    print_titled(report, " THE S**(-1/2) * S**(1/2) MATRIX", product);
  }
}

void write_lowdin_status(int lowdin_option, TextWriter& report) {
  // Any option other than 0 and -1 writes nothing, as the analysis is not skipped then.
  if (lowdin_option == 0) {
    report.write_free();
    report.write_free("By request, the calculation of Lowdin bond orders and populations is skipped.");
    report.write_free("To request the LPA calculation, use the LOWDIN=ALWAYS keyword in qorixpar.txt");
    report.write_free();
  } else if (lowdin_option == -1) {
    report.write_free("The calculation of Lowdin bond orders and LPA populations is skipped because of");
    report.write_free("the near-complete or complete linear dependence of the basis set.");
    report.write_free();
  }
}

void lowdin_step(int spin, const Matrix& mos, const Matrix& occupation, const Fragments& fragments,
                 bool master, LowdinScratch& scratch, FragmentResults& results, TextWriter& report) {
  const Matrix& x = scratch.overlap_half;
  const std::size_t nbf = x.rows(), nmo = mos.cols();
  if (master) {
    Matrix d(nbf, nmo);
    gemm(x, Op::kNone, mos, Op::kNone, d);
    report.write_free();
    report.write_free(" Lowdin basis: d = S(1/2)*c ");
    // MOs across and basis functions down, as the MO coefficients themselves are printed.
    PECHAT(report, 1, nbf, 1, nbf, [&](std::size_t mo, std::size_t bf) {
      return mo <= nmo ? d(bf, mo) : 0.0;
    });
  }
  const Matrix y = lowdin_density(x, mos, occupation, spin);
  PECHAT(spin == 1 ? kAlphaMatrixFile : kBetaMatrixFile, report, 1, nbf, 1, nbf, y);
  // The diagonal elements add up to the trace of P*S, which is the spin's electron count when its
  // occupied MOs are normalised.
  for (std::size_t mu = 1; mu <= nbf; ++mu) results.population(mu, spin, 2) = y(mu, mu);
  Matrix sums;
  ADDBO(fragments.owner, static_cast<std::size_t>(fragments.count), y, sums);
  // The position in the list is the only record of the spin, so alpha has to be processed before
  // beta.
  scratch.bond_sums.push_back(std::move(sums));
}

void BONDPR(const LowdinScratch& scratch, int density_spins, int centers,
            const std::vector<std::string>& symbols, TextWriter& report) {
  // Missing sums mean that lowdin_step was not run for every spin. That is an error in the calling
  // order, not in the input, hence the logic_error.
  if (scratch.bond_sums.size() < static_cast<std::size_t>(density_spins))
    throw std::logic_error("BONDPR: the Lowdin sums of a spin are missing");
  const auto count = static_cast<std::size_t>(centers);
  auto doubled = [&](const Matrix& sums) {
    Matrix twice(count, count);
    for (std::size_t a = 1; a <= count; ++a)
      for (std::size_t c = 1; c <= count; ++c) twice(c, a) = 2.0 * sums(c, a);
    return twice;
  };
  report.write_free();
  report.write_free("WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS");
  const Matrix alpha = doubled(scratch.bond_sums[0]);
  // A closed shell stores alpha sums only, and the second doubling adds the equal beta part: a raw
  // sum of 0.25 becomes 0.5 for alpha and 1.0 in total.
  if (density_spins == 1) {
    SYMMAT(report, count, doubled(alpha), symbols);
    return;
  }
  const Matrix beta = doubled(scratch.bond_sums[1]);
  // The total is the sum of the two doubled spin parts, so the three tables printed below agree
  // with each other.
  Matrix total(count, count);
  for (std::size_t a = 1; a <= count; ++a)
    for (std::size_t c = 1; c <= count; ++c) total(c, a) = alpha(c, a) + beta(c, a);
  SYMMAT(report, count, total, symbols);
  report.write_free("WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS, ALPHA-SPIN ORBITALS");
  SYMMAT(report, count, alpha, symbols);
  report.write_free("WIBERG BOND ORDERS BETWEEN FRAGMENTS IN THE LOWDIN BASIS, BETA-SPIN ORBITALS");
  SYMMAT(report, count, beta, symbols);
}

}  // namespace qorix::bondorder
