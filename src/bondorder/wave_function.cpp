#include "bondorder/wave_function.hpp"

#include <cmath>

#include "bondorder/error_exit.hpp"
#include "common/constants.hpp"

namespace qorix::bondorder {
namespace {

constexpr double kListedDeviation = kThreshold001;
constexpr double kFailedDeviation = static_cast<double>(0.05f);
constexpr double kLargeCoefficient = 100.0;

}  // namespace

std::string PRI(int n) {
  const int width = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
  return fmt::I(n, width);
}

void CHECKW(int spin, const Header& header, const Matrix& coefficients, const Matrix& overlap,
            TextWriter& report, TextWriter& console, Matrix& sc) {
  console.put(spin == 1 ? " Verifying the wave function (alpha-spin MOs)..."
                        : " Verifying the wave function (beta-spin MOs)... ");
  console.flush();
  const std::size_t nbf = coefficients.rows(), nmo = coefficients.cols();
  // The norm of MO k is c_k^T S c_k: one product S C for all MOs, then a dot product per MO.
  sc.resize(nbf, nmo);
  gemm(overlap, Op::kNone, coefficients, Op::kNone, sc);
  const char letter = spin == 1 ? 'A' : 'B';
  double largest = 0.0;
  bool failed = false;
  for (std::size_t k = 1; k <= nmo; ++k) {
    const double* c = coefficients.column(k);
    const double* x = sc.column(k);
    double norm = 0.0;
    for (std::size_t i = 0; i < nbf; ++i) {
      norm += c[i] * x[i];
      largest = std::max(largest, std::fabs(c[i]));
    }
    const double deviation = norm - 1.0;
    if (std::fabs(deviation) > kListedDeviation)
      report.put(PRI(static_cast<int>(k)) + letter + "=" + std::string(fmt::trim(fmt::F(deviation, 8, 2))) + " ");
    if (std::fabs(deviation) > kFailedDeviation && static_cast<int>(k) <= header.nel[static_cast<std::size_t>(spin - 1)])
      failed = true;
  }
  report.end_line();
  if (failed) {
    console.write_free("[FAILED]");
    throw QorixError(kErrWaveFunction, "");
  }
  console.write_free("[OK]");
  if (largest > kLargeCoefficient) console.write_free(" ----- WARNING! -----");
  console.line(" The largest LCAO coefficient is " + fmt::F(largest, 9, 3));
  report.put((spin == 1 ? " The largest LCAO coefficient for alpha-spin MOs is "
                        : " The largest LCAO coefficient for  beta-spin MOs is ") +
             fmt::F(largest, 9, 3));
  if (largest > kLargeCoefficient)
    report.write_free(" WARNING!");
  else
    report.end_line();
  console.end_line();
  console.flush();
}

void DENSIT(int symmetry_type, int spin, const std::vector<int>& symmetry_types,
            const Matrix& occupation, const Matrix& coefficients, Matrix& density) {
  const std::size_t nbf = coefficients.rows(), nmo = coefficients.cols();
  const auto s = static_cast<std::size_t>(spin);
  density.resize(nbf, nbf, 0.0);
  std::vector<std::size_t> taken;
  for (std::size_t k = 1; k <= nmo; ++k) {
    if (occupation(k, s) == 0.0) continue;
    if (symmetry_type > 0 && symmetry_types[k] != symmetry_type) continue;
    taken.push_back(k);
  }
  if (taken.empty()) return;
  // The usual case, MOs 1..m with one common positive occupation, is one symmetric rank-m update
  // on the leading columns of C.
  const double first = occupation(taken.front(), s);
  bool prefix = first > 0.0;
  for (std::size_t n = 0; n < taken.size() && prefix; ++n)
    prefix = taken[n] == n + 1 && occupation(taken[n], s) == first;
  if (prefix) {
    syrk_raw(Op::kNone, nbf, taken.size(), first, coefficients.data(), nbf, 0.0, density.data(), nbf);
    return;
  }
  // Otherwise the taken MOs are gathered, weighted by their occupations, and P = (C n) C^T.
  Matrix weighted(nbf, taken.size()), plain(nbf, taken.size());
  for (std::size_t n = 0; n < taken.size(); ++n) {
    const double* c = coefficients.column(taken[n]);
    const double w = occupation(taken[n], s);
    double* wc = weighted.column(n + 1);
    double* pc = plain.column(n + 1);
    for (std::size_t i = 0; i < nbf; ++i) {
      wc[i] = w * c[i];
      pc[i] = c[i];
    }
  }
  gemm(weighted, Op::kNone, plain, Op::kTranspose, density);
}

void FIXW(int print_flag, const Matrix& overlap, Matrix& coefficients, TextWriter& report) {
  const std::size_t nbf = coefficients.rows(), nmo = coefficients.cols();
  if (print_flag == 1) {
    report.end_line();
    report.line("The wave function fix is performed. The resulting numbers are:");
  }
  // One product gives S C for every MO; each norm is then a dot product.
  Matrix overlap_times_mos(nbf, nmo);
  gemm(overlap, Op::kNone, coefficients, Op::kNone, overlap_times_mos);
  const auto norm_of = [&](std::size_t k, double scale) {
    double norm = 0;
    const double* c = coefficients.column(k);
    const double* sc = overlap_times_mos.column(k);
    for (std::size_t i = 0; i < nbf; ++i) norm += c[i] * sc[i];
    return norm * scale;
  };
  for (std::size_t k = 1; k <= nmo; ++k) {
    const double before = norm_of(k, 1.0);
    const double factor = before > 0 ? 1.0 / std::sqrt(before) : 1.0;
    double* c = coefficients.column(k);
    for (std::size_t i = 0; i < nbf; ++i) c[i] *= factor;
    if (print_flag == 1) {
      // The column is scaled already and S C scales with it: one more factor gives the new norm
      // without a second product.
      const double after = norm_of(k, factor);
      report.line(fmt::I(static_cast<long long>(k), 5) + fmt::F(before, 9, 3) + fmt::F(after, 9, 3));
    }
  }
}

}  // namespace qorix::bondorder
