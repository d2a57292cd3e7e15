#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/fortran_format.hpp"
#include "fragorbital/fragment_density_eigenvalues.hpp"
#include "test_support.hpp"

namespace {

using qorix::Matrix;
namespace qt = qorix::testing;

TEST(FragmentDensityEigenvalues, BlockByPlainSumsAndEigenvaluesOfItsSquare) {
  qt::TempDir dir;
  // Four functions: two on the first fragment, two on the second; two occupied columns.
  const std::size_t n = 4;
  Matrix x(n, n);
  for (std::size_t k = 1; k <= n; ++k)
    for (std::size_t i = 1; i <= n; ++i) x(i, k) = std::sin(0.7 * i + 1.3 * k);
  Matrix block;
  {
    qorix::TextWriter report("report.txt");
    block = qorix::fragorbital::FUKUI(n, 2, 2, 2, x, report);
  }
  for (std::size_t i = 1; i <= 2; ++i)
    for (std::size_t j = 1; j <= 2; ++j)
      EXPECT_NEAR(block(i, j), 4 * (x(i, 1) * x(2 + j, 1) + x(i, 2) * x(2 + j, 2)), 1e-13);

  // The solver takes the block as symmetric from its upper triangle: the 2 x 2 formula with the
  // off-diagonal element D(1,2).
  const double a = block(1, 1), b = block(1, 2), d = block(2, 2);
  const double mid = (a + d) / 2, half = std::sqrt((a - d) * (a - d) / 4 + b * b);
  const std::string report = qt::read_file("report.txt");
  EXPECT_NE(report.find("\n  EIGENVALUES OF THE DENSITY MATRIX BETWEEN TWO FRAGMENTS\n"),
            std::string::npos)
      << report;
  const auto has = [&](double value) {
    return report.find(qorix::fmt::F(value, 12, 5)) != std::string::npos;
  };
  EXPECT_TRUE(has(mid - half)) << report;
  EXPECT_TRUE(has(mid + half)) << report;
  EXPECT_NE(report.find("    1: "), std::string::npos);
  EXPECT_NE(report.find("    2: "), std::string::npos);
}

}  // namespace
