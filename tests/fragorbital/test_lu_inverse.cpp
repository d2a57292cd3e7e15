// The Crout LU inverse: pivot choice, the inverse itself, a zero row, and block-diagonal input.
#include <gtest/gtest.h>

#include <cmath>

#include "fo_test_support.hpp"
#include "fragorbital/error_exit.hpp"
#include "fragorbital/lu_inverse.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

Matrix from_rows(const std::vector<std::vector<double>>& rows) {
  Matrix m(rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows.size(); ++j) m(i + 1, j + 1) = rows[i][j];
  return m;
}

}  // namespace

TEST(LuInverse, PivotsAndInversesOfSmallMatrices) {
  qt::TempDir dir;
  TextWriter report("report.txt");
  struct Case {
    std::vector<std::vector<double>> rows;
    std::vector<int> permutation;
    std::vector<std::vector<double>> inverse;
  };
  const Case cases[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 2, 3}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      // Scaled figures 1/2 and 3/4: row 2 is the pivot.
      {{{1, 2}, {3, 4}}, {2, 2}, {{-2, 1}, {1.5, -0.5}}},
      // Equal scaled figures (1 and 1): the later row becomes the pivot.
      {{{2, 1}, {4, 1}}, {2, 2}, {{-0.5, 0.5}, {2, -1}}},
  };
  for (const Case& c : cases) {
    Matrix a = from_rows(c.rows);
    const int n = static_cast<int>(c.rows.size());
    std::vector<int> permutation;
    Matrix factors = a;
    LUDCMP(factors, n, permutation, report);
    EXPECT_EQ(permutation, c.permutation);
    Matrix y(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
    INVERS(n, a, y, report);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        EXPECT_NEAR(y(i, j), c.inverse[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)],
                    1e-14);
  }
}

TEST(LuInverse, AllRightHandSidesAtOnceMatchOneSolvePerColumn) {
  qt::TempDir dir;
  TextWriter report("report.txt");
  const int n = 7;
  Matrix a(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a(i, j) = std::sin(1.3 * i + 0.7 * j * j) + (i == j ? 0.2 : 0.0);
  Matrix factors = a, y(n, n), copy = a;
  std::vector<int> permutation;
  LUDCMP(factors, n, permutation, report);
  INVERS(n, copy, y, report);
  for (int j = 1; j <= n; ++j) {
    std::vector<double> column(n, 0.0);
    column[static_cast<std::size_t>(j - 1)] = 1.0;
    LUBKSB(factors, n, permutation, column.data());
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(y(i, j), column[static_cast<std::size_t>(i - 1)], 1e-12);
  }
  // And A Y = 1, summed by hand.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += a(i, k) * y(k, j);
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12);
    }
}

TEST(LuInverse, ZeroRowIsReportedAndStopsWithCode30) {
  qt::TempDir dir;
  Matrix a = from_rows({{1, 2}, {0, 0}}), y(2, 2);
  {
    TextWriter report("report.txt");
    try {
      INVERS(2, a, y, report);
      FAIL() << "no error";
    } catch (const QorixError& error) {
      EXPECT_EQ(error.code(), kErrSingular);
    }
  }
  EXPECT_EQ(qt::read_file("report.txt"), " The singular matrix! Cannot obtain the inverse matrix.\n");
  // Two equal non-zero rows are not reported: the zero pivot becomes 1e-30.
  Matrix equal = from_rows({{1, 2}, {1, 2}});
  TextWriter report("report2.txt");
  INVERS(2, equal, y, report);
  EXPECT_GT(std::fabs(y(2, 2)), 1e20);
}

TEST(LuInverse, BlockDiagonalMatrixGivesTheBlocksInverses) {
  qt::TempDir dir;
  TextWriter report("report.txt");
  Matrix whole = from_rows({{1, 2, 0, 0, 0}, {3, 4, 0, 0, 0}, {0, 0, 2, 1, 1}, {0, 0, 1, 3, 1}, {0, 0, 1, 1, 4}});
  Matrix block1 = from_rows({{1, 2}, {3, 4}}), block2 = from_rows({{2, 1, 1}, {1, 3, 1}, {1, 1, 4}});
  Matrix y(5, 5), y1(2, 2), y2(3, 3);
  INVERS(5, whole, y, report);
  INVERS(2, block1, y1, report);
  INVERS(3, block2, y2, report);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      double expected = 0.0;
      if (i <= 2 && j <= 2) expected = y1(i, j);
      if (i > 2 && j > 2) expected = y2(i - 2, j - 2);
      EXPECT_NEAR(y(i, j), expected, 1e-14) << i << "," << j;
    }
}

namespace {

// The decomposition written out as the published column-by-column routine, with nothing but
// plain loops: the row scale factors, the sums in the order k = 1, 2, ..., equal figures to the
// later row. Returns the permutation record.
std::vector<int> plain_crout_pivots(Matrix a, int n) {
  std::vector<double> scale(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int k = 1; k <= n; ++k) big = std::max(big, std::fabs(a(i, k)));
    scale[static_cast<std::size_t>(i)] = 1.0 / big;
  }
  std::vector<int> permutation;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a(i, j);
      for (int k = 1; k < i; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
    }
    double big = 0.0;
    int pivot = j;
    for (int i = j; i <= n; ++i) {
      double sum = a(i, j);
      for (int k = 1; k < j; ++k) sum -= a(i, k) * a(k, j);
      a(i, j) = sum;
      if (scale[static_cast<std::size_t>(i)] * std::fabs(sum) >= big) {
        big = scale[static_cast<std::size_t>(i)] * std::fabs(sum);
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 1; k <= n; ++k) std::swap(a(pivot, k), a(j, k));
      scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(j)];
    }
    permutation.push_back(pivot);
    if (a(j, j) == 0.0) a(j, j) = 1.0e-30;
    for (int i = j + 1; i <= n; ++i) a(i, j) /= a(j, j);
  }
  return permutation;
}

// Row i scaled by 10^(s) with s running from -8 to 8 in a scrambled order: the pivots that the
// scale factors choose differ from those of the largest plain magnitude.
Matrix rows_of_very_different_scale(int n) {
  Matrix a(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const double row_scale = std::pow(10.0, (i * 7) % 17 - 8);
    for (int j = 1; j <= n; ++j)
      a(i, j) = row_scale * (std::sin(0.9 * i * j + 0.3 * j) + (i == j ? 0.5 : 0.0));
  }
  return a;
}

}  // namespace

TEST(LuInverse, ScaledPivotsOfLargeMatricesAndTheInverseCheck) {
  qt::TempDir dir;
  TextWriter report("report.txt");
  // Sizes on both sides of the narrowest panel and several levels of halving.
  for (const int n : {5, 16, 17, 40, 97}) {
    const Matrix a = rows_of_very_different_scale(n);
    Matrix factors = a;
    std::vector<int> permutation;
    LUDCMP(factors, n, permutation, report);
    EXPECT_EQ(permutation, plain_crout_pivots(a, n)) << "n = " << n;
    // The row scale factors matter here: the first pivot by plain magnitude is another row.
    int plain_first = 1;
    for (int i = 1; i <= n; ++i)
      if (std::fabs(a(i, 1)) > std::fabs(a(plain_first, 1))) plain_first = i;
    EXPECT_NE(permutation.front(), plain_first) << "n = " << n;

    Matrix copy = a, y(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
    INVERS(n, copy, y, report);
    // F F^-1 = 1, each sum measured against the size of its terms (rows up to 1e8).
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double sum = 0.0, size = 0.0;
        for (int k = 1; k <= n; ++k) {
          sum += a(i, k) * y(k, j);
          size += std::fabs(a(i, k) * y(k, j));
        }
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-11 * std::max(size, 1.0)) << n << ": " << i << "," << j;
      }
  }
}

TEST(LuInverse, SingularLargeMatrices) {
  qt::TempDir dir;
  const int n = 40;
  {
    // A zero row far down: the message and code 30 before any elimination.
    Matrix a = rows_of_very_different_scale(n), y(n, n);
    for (int j = 1; j <= n; ++j) a(33, j) = 0.0;
    {
      TextWriter report("report.txt");
      try {
        INVERS(n, a, y, report);
        FAIL() << "no error";
      } catch (const QorixError& error) {
        EXPECT_EQ(error.code(), kErrSingular);
      }
    }
    EXPECT_EQ(qt::read_file("report.txt"), " The singular matrix! Cannot obtain the inverse matrix.\n");
  }
  {
    // Row 30 a multiple of row 3: no message, the zero pivot becomes 1e-30 and the inverse
    // holds very large entries.
    Matrix a = rows_of_very_different_scale(n), y(n, n);
    for (int j = 1; j <= n; ++j) a(30, j) = 4.0 * a(3, j);
    TextWriter report("report2.txt");
    INVERS(n, a, y, report);
    report.close();
    double largest = 0.0;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(y(i, j)));
    EXPECT_GT(largest, 1e12);
    EXPECT_EQ(qt::read_file("report2.txt"), "");
  }
}
