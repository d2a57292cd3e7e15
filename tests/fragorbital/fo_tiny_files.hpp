#pragma once
// Small hand-made intermediate file sets (INPUT.c, INPUT.e, INPUT.o, INPUT.g and their numbered
// fragment forms) for end-to-end runs of Qorix-FO: two fragments of two basis functions each.
#include <cmath>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "test_support.hpp"

namespace qorix::testing {

struct TinyCalculation {
  int spin_sets = 1, overlap_mode = 1, package = 11, charge = 0;
  int occupied[2] = {1, 1};
  Matrix overlap;                                // basis functions x basis functions
  std::vector<Matrix> coefficients;              // per spin set: (basis function, orbital)
  std::vector<std::vector<double>> energies;     // per spin set, eV
  std::vector<std::vector<std::string>> labels;  // per spin set, 3 characters
  double scf_energy = -1.0;
};

// Orthonormalises the columns of `start` in the metric s (Gram-Schmidt, in column order).
inline Matrix orthonormal_in(const Matrix& start, const Matrix& s) {
  const std::size_t n = start.rows();
  Matrix c = start;
  auto product = [&](std::size_t a, std::size_t b) {
    double sum = 0.0;
    for (std::size_t i = 1; i <= n; ++i)
      for (std::size_t j = 1; j <= n; ++j) sum += c(i, a) * s(i, j) * c(j, b);
    return sum;
  };
  for (std::size_t k = 1; k <= c.cols(); ++k) {
    for (std::size_t p = 1; p < k; ++p) {
      const double projection = product(p, k);
      for (std::size_t i = 1; i <= n; ++i) c(i, k) -= projection * c(i, p);
    }
    const double norm = std::sqrt(product(k, k));
    for (std::size_t i = 1; i <= n; ++i) c(i, k) /= norm;
  }
  return c;
}

// Writes the file set of calculation k (0 the molecule) into the working directory.
inline void write_intermediate_files(const TinyCalculation& calc, int k) {
  const std::string suffix = k > 0 ? std::to_string(k) : "";
  const int n = static_cast<int>(calc.overlap.rows());
  std::string c = "title\nmolecule\nroute\ntiny.out\n6.52\n" + fmt::I(calc.overlap_mode, 4) +
                  fmt::I(calc.spin_sets, 4) + fmt::I(calc.package, 4) + "\n" + fmt::I(n, 6) +
                  fmt::I(n, 6) + fmt::I(calc.occupied[0], 6) + fmt::I(0, 6) +
                  fmt::I(calc.occupied[1], 6) + fmt::I(0, 6) + fmt::I(calc.charge, 6) + "\n";
  std::string e = fmt::F(calc.scf_energy, 20, 10) + "\n" + "0.00000\n";
  std::string g;
  for (int set = 0; set < calc.spin_sets; ++set) {
    const Matrix& m = calc.coefficients[static_cast<std::size_t>(set)];
    for (int i = 1; i <= n; ++i) {
      for (int mu = 1; mu <= n; ++mu) c += fmt::F(m(mu, i), 20, 14) + "\n";
      e += fmt::I(i, 5) + fmt::F(calc.energies[static_cast<std::size_t>(set)][static_cast<std::size_t>(i - 1)], 12, 4) + "\n";
      g += fmt::I(i, 8) + "   " + calc.labels[static_cast<std::size_t>(set)][static_cast<std::size_t>(i - 1)] + "\n";
    }
  }
  write_file("INPUT.c" + suffix, c);
  write_file("INPUT.e" + suffix, e);
  write_file("INPUT.g" + suffix, g);
  if (calc.overlap_mode == 1) {
    std::string o;
    for (int i = 1; i < n; ++i)
      for (int j = i + 1; j <= n; ++j) o += fmt::F(calc.overlap(i, j), 12, 9) + "\n";
    write_file("INPUT.o" + suffix, o);
  }
}

// A rotation of two orbitals by the angle t (radians): the orbitals of a tiny fragment.
inline Matrix rotation(double t) {
  Matrix r(2, 2);
  r(1, 1) = std::cos(t);
  r(2, 1) = std::sin(t);
  r(1, 2) = -std::sin(t);
  r(2, 2) = std::cos(t);
  return r;
}

}  // namespace qorix::testing
