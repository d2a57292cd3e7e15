// Orthonormalisation and the normalisation terms of one MO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/density_classes_test_support.hpp"
#include "bondorder/spare_matrix_routines.hpp"
#include "common/error.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;
namespace qt = qorix::testing;

namespace {

Matrix rows_of(std::size_t n, std::initializer_list<double> values) {
  Matrix m(n, n);
  auto it = values.begin();
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j) m(i, j) = *it++;
  return m;
}

int schmidt_error(const Matrix& a) {
  Matrix b(a.rows(), a.rows());
  try {
    SCHMIDT(a.rows(), a, b);
  } catch (const QorixError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    return e.code();
  }
  return 0;
}

}  // namespace

TEST(Schmidt, OrthonormalRowsInRowOrder) {
  const Matrix a = rows_of(3, {2.0, 0.0, 0.0,  //
                               1.0, 1.0, 0.0,  //
                               3.0, 4.0, 5.0});
  Matrix b(3, 3);
  SCHMIDT(3, a, b);
  // Row k lies in the span of rows 1..k of a and is orthogonal to the rows before it.
  const Matrix expected = rows_of(3, {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0});
  for (std::size_t i = 1; i <= 3; ++i)
    for (std::size_t j = 1; j <= 3; ++j) EXPECT_NEAR(b(i, j), expected(i, j), 1e-15);

  const Matrix skew = rows_of(3, {1.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0});
  SCHMIDT(3, skew, b);
  for (std::size_t p = 1; p <= 3; ++p)
    for (std::size_t q = 1; q <= 3; ++q) {
      double dot = 0.0;
      for (std::size_t m = 1; m <= 3; ++m) dot += b(p, m) * b(q, m);
      EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 1e-14);
    }
  EXPECT_NEAR(b(1, 1), 1.0 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(b(1, 2), 1.0 / std::sqrt(2.0), 1e-15);
}

TEST(Schmidt, ZeroLengthRowsStopWithAMessage) {
  struct Case {
    Matrix a;
    int code;
  } cases[] = {
      {rows_of(2, {0.0, 0.0, 1.0, 0.0}), kErrDependentVectors},      // a zero first row
      {rows_of(2, {1.0, 2.0, -2.0, -4.0}), kErrDependentVectors},    // a multiple of the first
      {rows_of(3, {1, 0, 0, 0, 1, 0, 1, 1, 0}), kErrDependentVectors},  // a sum of the first two
      {rows_of(2, {1.0, 2.0, 2.0, 1.0}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(schmidt_error(c.a), c.code);
}

TEST(Mocheck, TermsAndRunningTotal) {
  qt::TempDir dir;
  Matrix c(2, 2), s = Matrix::identity(2);
  c(2, 1) = 0.5;
  c(2, 2) = 0.25;
  s(1, 2) = s(2, 1) = 0.5;
  c(1, 1) = 1.0;  // another MO, not listed
  {
    TextWriter report("report.txt");
    MOCHECK(report, 2, 2, c, s);
  }
  EXPECT_EQ(qt::read_file("report.txt"),
            "   0.50000   0.50000  1.0000000=  0.25 0.25\n"
            "   0.50000   0.25000  0.5000000=  0.0625 0.3125\n"
            "   0.25000   0.50000  0.5000000=  0.0625 0.375\n"
            "   0.25000   0.25000  1.0000000=  0.0625 0.4375\n");
}

TEST(Corresponding, TransformsBothSetsAndStopsAtAZeroEigenvalue) {
  qt::TempDir dir;
  // In an orthogonal basis with A the unit set and B diagonal, S B B^T S = B^2 is diagonal: its
  // eigenvectors are the unit vectors, A stays and the new overlap matrix is B itself.
  Matrix b(3, 3), a = Matrix::identity(3), s = Matrix::identity(3);
  b(1, 1) = 2.0;
  b(2, 2) = 0.5;
  b(3, 3) = 1.0;
  {
    TextWriter report("report.txt"), console("console.txt");
    CORRESPONDING(report, console, 0, 3, 2, s, a, b);
  }
  for (std::size_t i = 1; i <= 3; ++i)
    for (std::size_t j = 1; j <= 3; ++j) {
      EXPECT_NEAR(a(i, j), i == j ? 1.0 : 0.0, 1e-15);
      EXPECT_NEAR(s(i, j), b(i, j), 1e-15);
    }
  EXPECT_EQ(qt::read_file("console.txt"), "\n Processing the S(AB) matrix...\n");
  const std::string report = qt::read_file("report.txt");
  EXPECT_TRUE(report.starts_with(
            "\n  1 4\n  2 0.25\n  3 1\n\n  The overlap matrix for corresponding orbitals:\n\n\n"
            "            1        2\n"))
      << report;

  Matrix zero_row = b;
  for (std::size_t j = 1; j <= 3; ++j) zero_row(2, j) = 0.0;
  TextWriter second_report("report2.txt"), console("console.txt");
  try {
    CORRESPONDING(second_report, console, 0, 3, 3, s, a, zero_row);
    ADD_FAILURE() << "no stop";
  } catch (const QorixError& e) {
    EXPECT_EQ(e.code(), kErrDependentVectors);
    EXPECT_NE(std::string(e.what()).find("eigenvalue"), std::string::npos);
  }
}

TEST(NaturalOrbitals, EigenvaluesAndVectorsOfTheDensity) {
  qt::TempDir dir;
  Matrix p(2, 2);
  p(1, 1) = 2.0;
  p(2, 2) = 0.5;
  {
    TextWriter report("report.txt"), console("console.txt");
    NATURAL(report, console, 2, p);
  }
  EXPECT_EQ(qt::read_file("console.txt"), "\n Processing the density matrix...\n");
  EXPECT_TRUE(qt::read_file("report.txt").starts_with(
            "\n  EIGENVALUES OF THE DENSITY MATRIX\n    1:      2.00000\n    2:      0.50000\n\n"
            "  EIGENVECTORS OF THE DENSITY MATRIX\n\n"));
  EXPECT_EQ(p(1, 1), 2.0);  // the density itself is left as it was
}

namespace {

qt::DensityClassResult classify_bond_order(TextWriter& console, TextWriter& report, int spin,
                                           const Matrix& mos) {
  SymmetryTypes types;
  DENSYMM(report, console, spin, types, mos, mos.cols());
  return {types.type_of, types.labels};
}

}  // namespace

TEST(DensymmBondOrder, ClassesByDensityProductsWithTheirTextsAndLabels) {
  const std::vector<qt::DensityClassCase> cases = {
      // Disjoint supports never meet; MOs sharing functions whose dot product is not zero do.
      {"two classes", 1,
       qt::mos_from(4, {{1, 0.5, 0, 0}, {0, 0, 1, 0.2}, {0.3, -1, 0, 0}, {0, 0, 0.5, 1}}),
       {2, 1, 2, 1, 2}, {{1, 2}, {1, 4}}, {{1, 3}, {2, 4}}},
      // A measure of 4e-10 is above this program's 1e-10; the last MO, claimed by none, keeps 0.
      {"small measure joins", 2, qt::mos_from(3, {{1, 0, 0}, {4e-10, 0, 1}, {0, 1, 0}}),
       {1, 1, 1, 0}, {{1, 3}}, {{1, 2}}},
  };
  // The table's 20 entries are all named, whatever the number of classes.
  qt::expect_density_classes(cases, "\n Trying to idenfity orbital symmetry...\n", 20, classify_bond_order);
}

TEST(DensymmBondOrder, ATwentyFirstClassStopsWithCode210) {
  qt::expect_code_210_from_the_21st_class(classify_bond_order);
}
