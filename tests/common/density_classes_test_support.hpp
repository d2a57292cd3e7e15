#pragma once
// The product measure of two one-orbital densities with plain loops: the sum of the absolute
// elements of D_i D_j, D_k = c_k c_k^T, for checking the classing of MOs without labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "test_support.hpp"

namespace qorix::testing {

// mos holds one MO per column.
inline double plain_density_product_measure(const Matrix& mos, std::size_t i, std::size_t j) {
  const std::size_t n = mos.rows();
  double sum = 0.0;
  for (std::size_t a = 1; a <= n; ++a) {
    for (std::size_t b = 1; b <= n; ++b) {
      double element = 0.0;
      for (std::size_t m = 1; m <= n; ++m)
        element += (mos(a, i) * mos(m, i)) * (mos(m, j) * mos(b, j));
      sum += std::fabs(element);
    }
  }
  return sum;
}

// MOs as columns from rows of values given MO by MO.
inline Matrix mos_from(std::size_t nbf, std::initializer_list<std::initializer_list<double>> mos) {
  Matrix c(nbf, mos.size());
  std::size_t k = 1;
  for (const auto& mo : mos) {
    std::size_t mu = 1;
    for (double value : mo) c(mu++, k) = value;
    ++k;
  }
  return c;
}

// The number after the text in the report, or NaN when the text is missing.
inline double number_after(const std::string& text, const std::string& lead) {
  const std::size_t at = text.find(lead);
  if (at == std::string::npos) return std::nan("");
  return std::stod(text.substr(at + lead.size()));
}

// One classing case: the MOs, the expected class index (element 0 the count) and the pairs whose
// measures give the largest measure between classes and the smallest within one.
struct DensityClassCase {
  const char* name;
  int spin;
  Matrix mos;
  std::vector<int> classes;
  std::vector<std::pair<int, int>> between, within;
};

// What a classing routine left: the class index and the label table.
struct DensityClassResult {
  std::vector<int> classes;
  std::vector<std::string> labels;
};
using ClassifyMos = std::function<DensityClassResult(TextWriter& console, TextWriter& report,
                                                     int spin, const Matrix& mos)>;

// Runs each case in a fresh folder and checks the classes, the console text, the measures in the
// report (against plain loops) and the first and last label ("alp 1"/"bet 1" ...); labels
// expected: the size of the label table, or 0 for one label per class.
inline void expect_density_classes(const std::vector<DensityClassCase>& cases,
                                   const std::string& console_text, std::size_t labels_expected,
                                   const ClassifyMos& classify) {
  for (const DensityClassCase& c : cases) {
    TempDir dir;
    DensityClassResult result;
    {
      TextWriter console("console.txt"), report("report.txt");
      result = classify(console, report, c.spin, c.mos);
    }
    EXPECT_EQ(result.classes, c.classes) << c.name;
    EXPECT_EQ(read_file("console.txt"), console_text) << c.name;
    double largest = 0.0, smallest = 1.0;
    for (auto [i, j] : c.between) largest = std::max(largest, plain_density_product_measure(c.mos, i, j));
    for (auto [i, j] : c.within) smallest = std::min(smallest, plain_density_product_measure(c.mos, i, j));
    const std::string report = read_file("report.txt");
    EXPECT_NEAR(number_after(report, " D*D max="), largest, 1e-12 * (1 + largest)) << c.name;
    EXPECT_NEAR(number_after(report, " D*D min="), smallest, 1e-12 * smallest) << c.name;
    EXPECT_LT(report.find(" D*D max="), report.find(" D*D min=")) << c.name;
    const std::size_t count = labels_expected > 0 ? labels_expected : static_cast<std::size_t>(c.classes[0]);
    ASSERT_EQ(result.labels.size(), count) << c.name;
    const std::string name = c.spin == 1 ? "alp" : "bet";
    EXPECT_EQ(result.labels.front(), name + " 1") << c.name;
    EXPECT_EQ(result.labels.back(), name + fmt::I(static_cast<long long>(count), 2)) << c.name;
  }
}

// n unit vectors make n - 1 classes (the last MO opens none): 20 classes pass, 21 stop with 210.
inline void expect_code_210_from_the_21st_class(const ClassifyMos& classify) {
  TempDir dir;
  for (std::size_t n : {21u, 22u}) {
    TextWriter console("console.txt"), report("report.txt");
    int code = 0;
    try {
      EXPECT_EQ(classify(console, report, 1, Matrix::identity(n)).classes[0], 20) << n;
    } catch (const QorixError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, n == 22u ? 210 : 0) << n;
  }
}

}  // namespace qorix::testing
