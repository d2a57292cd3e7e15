#pragma once
// The intermediate files a converter run leaves (qorix.c, qorix.o, INPUT.ind, ...), read back
// with plain code of the tests' own, and the two checks made on them: the MO overlap c'Sc and
// the Mulliken atomic populations of the occupied MOs.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/text_reader.hpp"
#include "conversion/orbital_data.hpp"
#include "converter_test_support.hpp"

// Skips the calling test when the converter program has not been built.
#define QORIX_REQUIRE_CONVERTER()                                                         \
  do {                                                                                    \
    if (!std::filesystem::exists(::qorix::testing::bin_dir() / "Qorix-p11"))             \
      GTEST_SKIP() << "Qorix-p11 is not built";                                           \
  } while (0)

namespace qorix::testing {

struct RunResult {
  std::string console;
  std::string status_line;  // record 1 of jobstat.txt after the run
};

inline RunResult run_converter_status(int package_code, const std::string& file_name) {
  RunResult result;
  result.console = run_converter(package_code, file_name);
  auto status = read_lines("jobstat.txt");
  if (!status.empty()) result.status_line = status.front();
  return result;
}

struct ConvertedFiles {
  int nbf = 0, nmo = 0, spin_sets = 0;
  int occupied[2] = {0, 0};
  std::vector<double> coefficients;  // MO after MO, basis function inner, alpha block first
  std::vector<double> overlap;       // full NBF x NBF, diagonal 1
  std::vector<double> energies;      // eV, as qorix.e holds them
  std::vector<int> atoms, angular;
  std::vector<std::string> elements, ao_labels, symmetry;

  double c(int mo, int bf, int spin) const {
    return coefficients[(static_cast<std::size_t>(spin - 1) * nmo + (mo - 1)) * nbf + (bf - 1)];
  }
  double s(int i, int j) const { return overlap[static_cast<std::size_t>(i - 1) * nbf + (j - 1)]; }

  double mo_overlap(int a, int b, int spin) const {
    double sum = 0.0;
    for (int i = 1; i <= nbf; ++i)
      for (int j = 1; j <= nbf; ++j) sum += c(a, i, spin) * s(i, j) * c(b, j, spin);
    return sum;
  }

  // Mulliken population of each atom from the occupied MOs of one spin (one electron each).
  std::map<int, double> mulliken_atoms(int spin) const {
    std::map<int, double> population;
    for (int a : atoms) population[a] = 0.0;
    for (int mo = 1; mo <= occupied[spin - 1]; ++mo) {
      for (int i = 1; i <= nbf; ++i) {
        double gross = 0.0;
        for (int j = 1; j <= nbf; ++j) gross += c(mo, i, spin) * s(i, j) * c(mo, j, spin);
        population[atoms[i - 1]] += gross;
      }
    }
    return population;
  }
};

// Writes content as INPUT.qor and runs one reader on it with arrays of the given counts.
template <class ReadFn>
conversion::OrbitalData read_as_input(const std::string& content, int spin_sets, int nbf, int nmo,
                                      ReadFn read) {
  write_file("INPUT.qor", content);
  conversion::OrbitalData data(spin_sets, nbf, nmo);
  TextReader input("INPUT.qor");
  read(input, data);
  return data;
}

// The code of the QorixError that a reader call throws, or 0 when it returns.
template <class Fn>
int error_code_of(Fn&& call) {
  try {
    call();
  } catch (const QorixError& e) {
    return e.code();
  }
  return 0;
}

inline std::vector<double> numbers_in(const std::string& line) {
  std::vector<double> values;
  for (auto word : free_format_words(line))
    if (auto v = parse_free_real(word)) values.push_back(*v);
  return values;
}

inline ConvertedFiles read_converted() {
  ConvertedFiles f;
  auto c = read_lines("qorix.c");
  if (c.size() < 7) return f;
  auto mode = numbers_in(c[5]);
  auto counts = numbers_in(c[6]);
  f.spin_sets = static_cast<int>(mode.at(1));
  f.nbf = static_cast<int>(counts.at(0));
  f.nmo = static_cast<int>(counts.at(1));
  f.occupied[0] = static_cast<int>(counts.at(2));
  f.occupied[1] = static_cast<int>(counts.at(4));
  for (std::size_t k = 7; k < c.size(); ++k) f.coefficients.push_back(numbers_in(c[k]).at(0));
  f.overlap.assign(static_cast<std::size_t>(f.nbf) * f.nbf, 0.0);
  auto o = read_lines("qorix.o");
  std::size_t k = 0;
  for (int i = 1; i <= f.nbf; ++i) {
    f.overlap[static_cast<std::size_t>(i - 1) * f.nbf + (i - 1)] = 1.0;
    for (int j = i + 1; j <= f.nbf; ++j, ++k) {
      double v = numbers_in(o.at(k)).at(0);
      f.overlap[static_cast<std::size_t>(i - 1) * f.nbf + (j - 1)] = v;
      f.overlap[static_cast<std::size_t>(j - 1) * f.nbf + (i - 1)] = v;
    }
  }
  auto e = read_lines("qorix.e");
  for (std::size_t r = 2; r < e.size(); ++r) f.energies.push_back(numbers_in(e[r]).at(1));
  auto ind = read_lines("INPUT.ind");
  for (std::size_t r = 1; r < ind.size(); ++r) f.atoms.push_back(static_cast<int>(numbers_in(ind[r]).at(1)));
  for (const auto& line : read_lines("qorix.aa")) f.angular.push_back(static_cast<int>(numbers_in(line).at(1)));
  f.elements = read_lines("qorix.ab");
  f.ao_labels = read_lines("qorix.ao");
  for (const auto& line : read_lines("qorix.g")) f.symmetry.push_back(line.size() >= 14 ? line.substr(11, 3) : "");
  return f;
}

}  // namespace qorix::testing
