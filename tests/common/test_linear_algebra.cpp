// The shared Jacobi eigen-solver.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/error.hpp"
#include "common/linear_algebra.hpp"

using namespace qorix;

// Runs JACOBI on input with nothing to rotate, on a dense symmetric matrix and on one that cannot
// converge. Matrices count from 1, while the eigenvalues land in a vector that counts from 0, so
// column k of v belongs to d[k - 1].
TEST(Jacobi, DiagonalAndSingleElementReturnAtOnce) {
  Matrix a(3, 3);
  a(1, 1) = 3.0;
  a(2, 2) = -1.0;
  a(3, 3) = 2.0;
  std::vector<double> d;
  Matrix v;
  JACOBI(3, a, d, v);
  // Exact comparison, and in diagonal order: 3, -1, 2 come back unsorted.
  EXPECT_EQ(d, (std::vector<double>{3.0, -1.0, 2.0}));
  for (std::size_t i = 1; i <= 3; ++i)
    for (std::size_t j = 1; j <= 3; ++j) EXPECT_EQ(v(i, j), i == j ? 1.0 : 0.0);

  // d and v still hold the 3x3 results, so this call must also shrink d to one element.
  Matrix one(1, 1, 4.5);
  JACOBI(1, one, d, v);
  EXPECT_EQ(d, std::vector<double>{4.5});
  EXPECT_EQ(v(1, 1), 1.0);
}

TEST(Jacobi, EigenpairsOfADenseMatrixKeepTheLowerTriangle) {
  const std::size_t n = 9;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  Matrix a(n, n);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = j; i <= n; ++i) a(i, j) = a(j, i) = uni(rng);
  // The checks after the call cover just the lower triangle of a, so the products below take the
  // full symmetric matrix from this copy.
  const Matrix original = a;
  std::vector<double> d;
  Matrix v;
  JACOBI(n, a, d, v);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = j; i <= n; ++i) EXPECT_EQ(a(i, j), original(i, j)) << i << "," << j;
  // A v_k = d_k v_k and V^T V = 1, written out.
  for (std::size_t k = 1; k <= n; ++k) {
    for (std::size_t i = 1; i <= n; ++i) {
      double av = 0.0;
      for (std::size_t j = 1; j <= n; ++j) av += original(i, j) * v(j, k);
      EXPECT_NEAR(av, d[k - 1] * v(i, k), 1e-12);
    }
    for (std::size_t l = 1; l <= n; ++l) {
      double dot = 0.0;
      for (std::size_t i = 1; i <= n; ++i) dot += v(i, k) * v(i, l);
      EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12);
    }
  }
}

TEST(Jacobi, NoConvergenceIsErrorThirty) {
  // A NaN on the diagonal spreads into the rotated elements, so the sum above the diagonal never
  // reaches zero.
  Matrix a(3, 3, 1.0);
  a(1, 1) = std::nan("");
  std::vector<double> d;
  Matrix v;
  try {
    JACOBI(3, a, d, v);
    FAIL() << "no error";
  } catch (const QorixError& error) {
    EXPECT_EQ(error.code(), kErrJacobiUnconverged);
  }
}
