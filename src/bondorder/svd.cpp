#include "bondorder/svd.hpp"

#include <algorithm>
#include <cmath>

#include "platform/console.hpp"
#include "platform/process.hpp"

namespace qorix::bondorder {
namespace {

double with_sign_of(double magnitude, double sign_source) {
  return sign_source >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// True when x is below the resolution of the matrix scale: adding it to anorm changes nothing.
bool negligible(double x, double anorm) {
  volatile double sum = std::fabs(x) + anorm;  // kept in double, never in a wider register
  return sum == anorm;
}

// Begins a Householder reflection on the count elements x[0], x[stride], ...: scales them by
// the sum of their magnitudes (returned in scale; 0 skips the reflection), and returns g, the
// new leading element of the reduced form, with h = f g - s.
double start_reflection(double* x, std::size_t count, std::size_t stride, double& scale,
                        double& h) {
  scale = 0.0;
  for (std::size_t k = 0; k < count; ++k) scale += std::fabs(x[k * stride]);
  if (scale == 0.0) return 0.0;
  double s = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    x[k * stride] /= scale;
    s += x[k * stride] * x[k * stride];
  }
  const double f = x[0];
  const double g = -with_sign_of(std::sqrt(s), f);
  h = f * g - s;
  x[0] = f - g;
  return g;
}

// A Givens rotation of columns p and q of the first `rows` rows of m.
void rotate_columns(Matrix& m, std::size_t rows, std::size_t p, std::size_t q, double c, double s) {
  double* x = m.column(p);
  double* y = m.column(q);
  for (std::size_t r = 0; r < rows; ++r) {
    const double xr = x[r], yr = y[r];
    x[r] = xr * c + yr * s;
    y[r] = yr * c - xr * s;
  }
}

}  // namespace

double PYTHAG(double a, double b) {
  const double absa = std::fabs(a), absb = std::fabs(b);
  if (absa > absb) {
    const double ratio = absb / absa;
    return absa * std::sqrt(1.0 + ratio * ratio);
  }
  if (absb == 0.0) return 0.0;
  const double ratio = absa / absb;
  return absb * std::sqrt(1.0 + ratio * ratio);
}

void ConvergencePause::operator()() const {
  TextWriter standard = console ? TextWriter() : TextWriter::standard_output();
  TextWriter& out = console ? *console : standard;
  for (;;) {
    out.write_free("no convergence in svdcmp");
    out.flush();
    // A pause for a person: piped input is the caller's (a script's list), never a command here.
    if (!read_line && !platform::stdin_is_terminal()) return;
    const std::optional<std::string> typed = read_line ? read_line() : platform::read_line();
    // Without a terminal the input ends at once: going on is what an empty line does.
    if (!typed || fmt::trim(*typed).empty()) return;
    if (run_command) {
      run_command(*typed);
    } else {
      platform::run_command(*typed);
    }
  }
}

void SVDCMP(Matrix& a, std::size_t m, std::size_t n, std::vector<double>& w, Matrix& v,
            const ConvergencePause& pause) {
  w.assign(n + 1, 0.0);  // 1-based while working; the leading slot is dropped at the end
  std::vector<double> rv1(n + 1, 0.0);
  double g = 0.0, scale = 0.0, anorm = 0.0;
  std::size_t l = 1;

  // Householder reduction to bidiagonal form: a column, then a row, for each i.
  for (std::size_t i = 1; i <= n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0.0;
    if (i <= m) {
      double h = 0.0;
      g = start_reflection(&a(i, i), m - i + 1, 1, scale, h);
      if (scale != 0.0) {
        for (std::size_t j = l; j <= n; ++j) {
          double sum = 0.0;
          for (std::size_t k = i; k <= m; ++k) sum += a(k, i) * a(k, j);
          const double factor = sum / h;
          for (std::size_t k = i; k <= m; ++k) a(k, j) += factor * a(k, i);
        }
        for (std::size_t k = i; k <= m; ++k) a(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = scale = 0.0;
    if (i <= m && i != n) {
      double h = 0.0;
      g = start_reflection(&a(i, l), n - l + 1, a.rows(), scale, h);
      if (scale != 0.0) {
        for (std::size_t k = l; k <= n; ++k) rv1[k] = a(i, k) / h;
        for (std::size_t j = l; j <= m; ++j) {
          double sum = 0.0;
          for (std::size_t k = l; k <= n; ++k) sum += a(j, k) * a(i, k);
          for (std::size_t k = l; k <= n; ++k) a(j, k) += sum * rv1[k];
        }
        for (std::size_t k = l; k <= n; ++k) a(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // Accumulation of the right-hand transformations into V.
  for (std::size_t i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        // Two divisions in a row keep a possible underflow away.
        for (std::size_t j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (std::size_t j = l; j <= n; ++j) {
          double sum = 0.0;
          for (std::size_t k = l; k <= n; ++k) sum += a(i, k) * v(k, j);
          for (std::size_t k = l; k <= n; ++k) v(k, j) += sum * v(k, i);
        }
      }
      for (std::size_t j = l; j <= n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }

  // Accumulation of the left-hand transformations into U (in place of a).
  for (std::size_t i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (std::size_t j = l; j <= n; ++j) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (std::size_t j = l; j <= n; ++j) {
        double sum = 0.0;
        for (std::size_t k = l; k <= m; ++k) sum += a(k, i) * a(k, j);
        const double factor = (sum / a(i, i)) * g;
        for (std::size_t k = i; k <= m; ++k) a(k, j) += factor * a(k, i);
      }
      for (std::size_t j = i; j <= m; ++j) a(j, i) *= g;
    } else {
      for (std::size_t j = i; j <= m; ++j) a(j, i) = 0.0;
    }
    a(i, i) += 1.0;
  }

  // Diagonalisation of the bidiagonal form, one singular value at a time from the last.
  constexpr int kMaxIterations = 30;
  for (std::size_t k = n; k >= 1; --k) {
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
      bool cancel = true;
      std::size_t nm = 0;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        // rv1[1] is always zero, so the search stops at l = 1 before w[0] is looked at.
        if (negligible(rv1[l], anorm)) {
          cancel = false;
          break;
        }
        if (negligible(w[nm], anorm)) break;
      }
      if (l == 0) {  // only a matrix holding NaN gets here: leave it as it stands
        l = 1;
        cancel = false;
      }
      if (cancel) {
        // w[nm] is negligible: rotate rv1[l] away.
        double c = 0.0, s = 1.0;
        for (std::size_t i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (negligible(f, anorm)) break;
          g = w[i];
          double h = PYTHAG(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          rotate_columns(a, m, nm, i, c, s);
        }
      }
      double z = w[k];
      if (l == k) {
        // Converged; a singular value is never negative.
        if (z < 0.0) {
          w[k] = -z;
          for (std::size_t j = 1; j <= n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      if (iteration == kMaxIterations) pause();
      // Shift from the bottom 2 x 2 minor, then one implicit QR sweep.
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      double h = rv1[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = PYTHAG(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + with_sign_of(g, f))) - h)) / x;
      double c = 1.0, s = 1.0;
      for (std::size_t j = l; j <= nm; ++j) {
        const std::size_t i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = PYTHAG(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        rotate_columns(v, n, j, i, c, s);
        z = PYTHAG(f, h);
        w[j] = z;
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        rotate_columns(a, m, j, i, c, s);
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  w.erase(w.begin());
}

}  // namespace qorix::bondorder
