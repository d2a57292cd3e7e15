#pragma once
// A real package output converted by Qorix-p11 in the current directory, and its intermediate
// files read back with plain code of the tests' own into the layout of the run state.
#include <filesystem>
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "conversion/converter_test_support.hpp"
#include "qorix_l_test_support.hpp"

namespace qorix::testing {

// Skips the calling test when the fixture or the converter is missing.
#define QORIX_CONVERT_FIXTURE(rel, code)                                                \
  do {                                                                                  \
    QORIX_REQUIRE_FIXTURE(rel);                                                         \
    if (!::qorix::testing::convert_fixture(rel, code)) GTEST_SKIP() << "Qorix-p11 is not built"; \
  } while (0)

struct Calculation {
  std::vector<std::string> head;  // records 1 to 4 of INPUT.c
  int overlap_mode = 0, spin_sets = 0, package = 0;
  int nbf = 0, nmo = 0, charge = 0;
  int electrons[2] = {0, 0};
  Matrix coefficients[2];  // basis function by MO, NBF x NMO; one spin set serves both spins
  Matrix overlap;          // NBF x NBF, unit diagonal
};

inline std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> values;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    if (end > i) values.push_back(std::stod(line.substr(i, end - i)));
    i = end;
  }
  return values;
}

inline Calculation read_calculation() {
  Calculation calc;
  const auto c = read_lines("INPUT.c");
  calc.head.assign(c.begin(), c.begin() + 4);
  const auto mode = numbers_of(c[5]);
  const auto counts = numbers_of(c[6]);
  calc.overlap_mode = static_cast<int>(mode[0]);
  calc.spin_sets = static_cast<int>(mode[1]);
  calc.package = static_cast<int>(mode[2]);
  calc.nbf = static_cast<int>(counts[0]);
  calc.nmo = static_cast<int>(counts[1]);
  calc.electrons[0] = static_cast<int>(counts[2]);
  calc.electrons[1] = static_cast<int>(counts[4]);
  calc.charge = static_cast<int>(counts[6]);
  const auto n = static_cast<std::size_t>(calc.nbf);
  std::size_t record = 7;
  for (int s = 0; s < 2; ++s) {
    calc.coefficients[s] = Matrix(n, static_cast<std::size_t>(calc.nmo));
    if (s >= calc.spin_sets) {
      calc.coefficients[s] = calc.coefficients[0];
      continue;
    }
    for (int mo = 1; mo <= calc.nmo; ++mo)
      for (std::size_t bf = 1; bf <= n; ++bf)
        calc.coefficients[s](bf, static_cast<std::size_t>(mo)) = std::stod(c.at(record++));
  }
  calc.overlap = Matrix::identity(n);
  if (calc.overlap_mode == 1) {
    const auto o = read_lines("INPUT.o");
    std::size_t k = 0;
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = i + 1; j <= n; ++j) calc.overlap(i, j) = calc.overlap(j, i) = std::stod(o.at(k++));
  }
  return calc;
}

}  // namespace qorix::testing
