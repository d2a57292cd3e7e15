#pragma once
// Densities and matrix products of a converted calculation with plain loops, independent of the
// program's matrix code, and the owners of the basis functions from INPUT.ind.
#include <algorithm>
#include <fstream>
#include <vector>

#include "common/matrix.hpp"
#include "converted_fixture.hpp"

namespace qorix::testing {

// The owner of each basis function in INPUT.ind; centers receives the largest.
inline std::vector<int> read_owners(int nbf, int& centers) {
  std::ifstream ind("INPUT.ind");
  int mode = 0;
  ind >> mode;
  std::vector<int> owner(static_cast<std::size_t>(nbf));
  centers = 0;
  for (int& o : owner) {
    int index = 0;
    ind >> index >> o;
    centers = std::max(centers, o);
  }
  return owner;
}

inline bool closed_shell(const Calculation& calc) {
  return calc.spin_sets == 1 && calc.electrons[0] == calc.electrons[1];
}

// The density of one spin (1 alpha, 2 beta) from its occupied MOs, times factor.
inline Matrix plain_density(const Calculation& calc, int spin, double factor = 1.0) {
  const auto n = static_cast<std::size_t>(calc.nbf);
  const Matrix& c = calc.coefficients[spin - 1];
  Matrix p(n, n);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(calc.electrons[spin - 1]); ++k)
    for (std::size_t j = 1; j <= n; ++j)
      for (std::size_t i = 1; i <= n; ++i) p(i, j) += factor * c(i, k) * c(j, k);
  return p;
}

inline Matrix plain_product(const Matrix& a, const Matrix& b) {
  Matrix r(a.rows(), b.cols());
  for (std::size_t j = 1; j <= b.cols(); ++j)
    for (std::size_t k = 1; k <= a.cols(); ++k)
      for (std::size_t i = 1; i <= a.rows(); ++i) r(i, j) += a(i, k) * b(k, j);
  return r;
}

}  // namespace qorix::testing
