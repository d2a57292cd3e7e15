#include "bondorder/spin_pairing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bondorder/svd.hpp"

namespace qorix::bondorder {

void alpha_beta_overlap(const Matrix& alpha, const Matrix& s, const Matrix& beta, Matrix& overlap) {
  const std::size_t nbf = s.rows(), nmo = alpha.cols();
  Matrix s_beta(nbf, beta.cols());
  gemm(s, Op::kNone, beta, Op::kNone, s_beta);
  overlap.resize(nbf, nbf);
  // MOs beyond NMO overlap nothing: their rows and columns stay zero.
  gemm_raw(Op::kTranspose, Op::kNone, nmo, beta.cols(), nbf, 1.0, alpha.data(), nbf,
           s_beta.data(), nbf, 0.0, overlap.data(), nbf);
}

double expected_s2(int alpha_electrons, int beta_electrons, const Matrix& overlap) {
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
  for (std::size_t i = 1; i <= n; ++i) report.write_free(static_cast<long long>(i), w[i - 1]);
}

}  // namespace qorix::bondorder
