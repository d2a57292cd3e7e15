#include "bondorder/frontier_orbitals.hpp"

#include <cmath>

namespace qorix::bondorder {
namespace {

// The threshold is the single-precision 0.1 the tables have always been marked with.
constexpr double kFrontierThreshold = static_cast<double>(0.1f);

const char* change_mark(FrontierSide side, double change) {
  if (std::fabs(change) <= kFrontierThreshold) return "  ";
  const bool rise = change > 0.0;
  // An electron added to a bonding orbital strengthens the bond; one removed weakens it.
  const bool bonding = side == FrontierSide::kLumo ? rise : !rise;
  return bonding ? " B" : " A";
}

}  // namespace

void BOXPRINT(TextWriter& report, FrontierSide side, int spin, int n, int center_count,
              const std::vector<std::string>& symbols, const Matrix& mb_alpha,
              const Matrix& mb_beta, const std::vector<Matrix>& changed) {
  const Matrix& unchanged = spin == 1 ? mb_beta : mb_alpha;
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int a = 1; a < center_count; ++a) {
    for (int b = a + 1; b <= center_count; ++b) {
      const double ground = mb_alpha(b, a) + mb_beta(b, a);
      bool shown = ground > kFrontierThreshold;
      for (int k = 1; k <= n; ++k) {
        x[k - 1] = changed[k - 1](b, a) + unchanged(b, a);
        shown = shown || x[k - 1] > kFrontierThreshold;
      }
      if (!shown) continue;
      report << fmt::I(a, 5) << fmt::left_justify(symbols[a - 1], 2) << fmt::I(b, 5)
             << fmt::left_justify(symbols[b - 1], 2) << fmt::F(ground, 6, 2);
      for (int k = 1; k <= n; ++k)
        report << fmt::F(x[k - 1], 6, 2) << change_mark(side, x[k - 1] - ground);
      report.end_line();
    }
  }
}

void changed_ps_product(const Matrix& ps, const std::vector<double>& c,
                        const std::vector<double>& sc, double sign, Matrix& changed) {
  const std::size_t nbf = c.size();
  for (std::size_t j = 1; j <= nbf; ++j) {
    const double scaled = sign * sc[j - 1];
    const double* from = ps.column(j);
    double* to = changed.column(j);
    for (std::size_t i = 0; i < nbf; ++i) to[i] = from[i] + c[i] * scaled;
  }
}

}  // namespace qorix::bondorder
