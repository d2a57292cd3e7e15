/*
 * Diagonalises a symmetric matrix by sweeping over the pairs above the diagonal, zeroing one
 * element per rotation and applying the same rotation to the eigenvectors. Later rotations partly
 * refill earlier zeros, so sweeps repeat until the off-diagonal sum is exactly zero.
 */
#include "common/linear_algebra.hpp"

#include <cmath>

#include "common/error.hpp"

namespace qorix {
namespace {

// Equals x = c g - s h and y = s g + c h, because 1 - s tau = c; written as small corrections to
// the old values, it loses less to rounding.
inline void rotate(double& x, double& y, double s, double tau) {
  const double g = x, h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

void JACOBI(std::size_t n, Matrix& a, std::vector<double>& d, Matrix& v) {
  v = Matrix::identity(n);
  d.assign(n, 0.0);
  std::vector<double> b(n), z(n, 0.0);
  for (std::size_t p = 1; p <= n; ++p) b[p - 1] = d[p - 1] = a(p, p);
  for (int sweep = 1; sweep <= 50; ++sweep) {
    double sm = 0.0;
    for (std::size_t q = 2; q <= n; ++q)
      for (std::size_t p = 1; p < q; ++p) sm += std::fabs(a(p, q));
    if (sm == 0.0) return;
    // The first three sweeps skip small elements and spend their rotations on the large ones.
    const double threshold = sweep < 4 ? 0.2 * sm / static_cast<double>(n * n) : 0.0;
    for (std::size_t p = 1; p < n; ++p) {
      for (std::size_t q = p + 1; q <= n; ++q) {
        const double g = 100.0 * std::fabs(a(p, q));
        double& dp = d[p - 1];
        double& dq = d[q - 1];
        if (sweep > 4 && std::fabs(dp) + g == std::fabs(dp) && std::fabs(dq) + g == std::fabs(dq)) {
          a(p, q) = 0.0;
          continue;
        }
        if (std::fabs(a(p, q)) <= threshold) continue;
        double h = dq - dp;
        double t;
        if (std::fabs(h) + g == std::fabs(h)) {
          t = a(p, q) / h;
        } else {
          // Takes the smaller root of t^2 + 2 theta t - 1 = 0, so the angle stays within 45
          // degrees. For diagonal 1 and 3 with a(p, q) = 1: theta = 1, t = 0.414, and the diagonal
          // becomes 0.586 and 3.414.
          const double theta = 0.5 * h / a(p, q);
          t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
          if (theta < 0.0) t = -t;
        }
        const double c = 1.0 / std::sqrt(1.0 + t * t);
        const double s = t * c;
        const double tau = s / (1.0 + c);
        h = t * a(p, q);
        z[p - 1] -= h;
        z[q - 1] += h;
        dp -= h;
        dq += h;
        a(p, q) = 0.0;
        // Three ranges of j, so that every access stays above the diagonal.
        for (std::size_t j = 1; j < p; ++j) rotate(a(j, p), a(j, q), s, tau);
        for (std::size_t j = p + 1; j < q; ++j) rotate(a(p, j), a(j, q), s, tau);
        for (std::size_t j = q + 1; j <= n; ++j) rotate(a(p, j), a(q, j), s, tau);
        for (std::size_t j = 1; j <= n; ++j) rotate(v(j, p), v(j, q), s, tau);
      }
    }
    // Rebuilds d from the sweep's start values plus the summed changes, which limits the rounding
    // error gathered by the single updates.
    for (std::size_t p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  throw QorixError(kErrJacobiUnconverged, "");
}

}  // namespace qorix
