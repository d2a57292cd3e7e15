// Every real package output beside the repository, converted by Qorix-p11 and analysed by Qorix-S
// in each fragment mode: the status record, the files the mode calls for (and no others), no
// overflowed or undefined numbers, and numbers checked against the package's own printout or a
// plain formula: electrons from the composition table, Mulliken atom populations from the
// gross population table, and the area under the total density of states.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fragment_files.hpp"
#include "common/status_record.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

namespace fs = std::filesystem;

struct Fixture {
  const char* path;
  int package_code;  // 18 Gaussian, 17 GAMESS
};

const Fixture kFixtures[] = {
    {"gaussian/g09-dvb_sp.out", 18},
    {"gaussian/g09-dvb_un_sp.log", 18},
    {"gaussian/g09-Mo4OCl4-sp.log", 18},
    {"gaussian/g09-C_bigbasis.out", 18},
    {"gaussian/g03-BH3CO-sp.log", 18},
    {"gamess/gamess2017-dvb_sp.out", 17},
    {"gamess/gamess2017-dvb_un_sp.out", 17},
    {"gamess/gamess2017-MoOCl4-sp.out", 17},
    {"fo-bh3co/complex.log", 18},
};

enum class Mode { kAtoms, kBasisFunctions, kTwoFragments };

struct ModeCase {
  Mode mode;
  const char* name;
  const char* suffix;  // of the output base name, before the fragment count of user fragments
};

const ModeCase kModes[] = {
    {Mode::kAtoms, "every atom a fragment", "-atom"},
    {Mode::kBasisFunctions, "every basis function a fragment", "-orb"},
    {Mode::kTwoFragments, "two user fragments", "-fr"},
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool is_blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// Counts from the header of INPUT.c and the orbital energies of INPUT.e, read plainly.
struct Counts {
  int nbf = 0, nmo = 0, spins = 1;
  std::array<int, 2> occupied{0, 0};
  std::array<std::vector<double>, 2> energies;  // eV
};

Counts read_counts() {
  Counts c;
  const auto lines = read_lines("INPUT.c");
  if (lines.size() < 7) return c;
  c.spins = std::stoi(words(lines[5]).at(1));
  const auto counts = words(lines[6]);
  c.nbf = std::stoi(counts.at(0));
  c.nmo = std::stoi(counts.at(1));
  c.occupied = {std::stoi(counts.at(2)), std::stoi(counts.at(4))};
  const auto e = read_lines("INPUT.e");
  for (std::size_t r = 2; r < e.size(); ++r) {
    const std::size_t spin = (r - 2) / static_cast<std::size_t>(c.nmo);
    if (spin < 2) c.energies[spin].push_back(std::stod(words(e[r]).at(1)));
  }
  return c;
}

// Gross percentages of each fragment summed over the occupied MOs of each spin set, read from
// the composition table: the rows under each "====" rule up to the next empty line, leaving out
// net, shell, separator and overlap-population rows, so that the k-th row left is fragment k.
std::array<std::vector<double>, 2> occupied_gross_percent(const std::vector<std::string>& report,
                                                          const Counts& c, int nf) {
  std::array<std::vector<double>, 2> sum{std::vector<double>(nf, 0.0),
                                         std::vector<double>(nf, 0.0)};
  int spin = 0;
  std::size_t fragment = 0;
  std::vector<int> mos;
  bool in_rows = false;
  for (const std::string& line : report) {
    if (line.rfind("  Alpha MO:", 0) == 0 || line.rfind("   Beta MO:", 0) == 0) {
      spin = line[3] == 'B' ? 1 : 0;
      mos.clear();
      for (std::size_t k = 11; k + 8 <= line.size(); k += 8)
        mos.push_back(std::stoi(line.substr(k, 8)));
      continue;
    }
    if (line.rfind("====", 0) == 0 && !mos.empty()) {
      in_rows = true;
      fragment = 0;
      continue;
    }
    if (!in_rows) continue;
    if (is_blank(line)) {
      in_rows = false;
      mos.clear();
      continue;
    }
    const bool other_row = line.rfind("OP(", 0) == 0 || line.rfind("-", 0) == 0 ||
                           line.rfind(" Net pop", 0) == 0 ||
                           (line.size() > 12 && line.compare(2, 10, " orbitals:") == 0);
    if (other_row) continue;
    if (fragment >= sum[spin].size()) return {};  // more gross rows than fragments
    for (std::size_t k = 0; k < mos.size(); ++k)
      if (mos[k] <= c.occupied[spin]) sum[spin][fragment] += std::stod(line.substr(12 + 8 * k, 8));
    ++fragment;
  }
  return sum;
}

// Alpha and beta population of each atom from the gross population table (shells summed; a
// restricted run lists two electrons per occupied MO, so its beta column stays 0).
std::array<std::vector<double>, 2> gross_atom_populations(const std::vector<std::string>& report,
                                                          int spins) {
  std::array<std::vector<double>, 2> pop;
  std::size_t r = 0;
  while (r < report.size() && report[r].find("GROSS POPULATIONS") == std::string::npos) ++r;
  for (r += 2; r < report.size() && !is_blank(report[r]); ++r) {
    const auto values = words(report[r].substr(6));
    const std::size_t per_spin = values.size() / static_cast<std::size_t>(spins);
    for (int s = 0; s < 2; ++s) {
      double total = 0.0;
      if (s < spins)
        for (std::size_t k = 0; k < per_spin; ++k) total += std::stod(values[s * per_spin + k]);
      pop[s].push_back(total);
    }
  }
  return pop;
}

// The package's own Mulliken atom populations: the total, and alpha minus beta when the run is
// unrestricted (empty otherwise).
struct Printed {
  std::vector<double> total, spin;
};

// Gaussian prints charges: the population is the nuclear charge (the valence electrons under a
// core potential) minus the charge; an unrestricted table adds the spin density.
Printed gaussian_populations(const fs::path& log) {
  static const std::map<std::string, int> z = {{"H", 1}, {"B", 5},   {"C", 6},
                                               {"O", 8}, {"Cl", 17}, {"Mo", 42}};
  Printed p;
  std::map<int, int> valence;
  bool in_pseudo = false;
  const auto lines = read_lines(log);
  for (std::size_t k = 0; k < lines.size() && p.total.empty(); ++k) {
    if (lines[k].find("Pseudopotential Parameters") != std::string::npos) in_pseudo = true;
    if (in_pseudo && !valence.empty() && lines[k].find("=====") != std::string::npos)
      in_pseudo = false;
    const auto w = words(lines[k]);
    if (in_pseudo && w.size() == 3 && w[0].find_first_not_of("0123456789") == std::string::npos &&
        w[2].find_first_not_of("0123456789") == std::string::npos)
      valence[std::stoi(w[0])] = std::stoi(w[2]);
    if (lines[k].rfind(" Mulliken", 0) != 0 || lines[k].find("charges") == std::string::npos ||
        lines[k].find("summed") != std::string::npos)
      continue;
    for (std::size_t r = k + 2;
         r < lines.size() && lines[r].find("Sum of Mulliken") == std::string::npos; ++r) {
      const auto row = words(lines[r]);
      const int atom = std::stoi(row.at(0));
      const int charge = valence.count(atom) ? valence[atom] : z.at(row.at(1));
      p.total.push_back(charge - std::stod(row.at(2)));
      if (row.size() > 3) p.spin.push_back(std::stod(row[3]));
    }
  }
  return p;
}

// GAMESS prints populations: one table for a restricted run, alpha, beta and total for an
// unrestricted one; the first number after the element is the Mulliken population. A table may
// list an atom twice (with and without its charge).
Printed gamess_populations(const fs::path& log) {
  std::vector<std::vector<double>> tables;
  const auto lines = read_lines(log);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].find("TOTAL MULLIKEN AND LOWDIN ATOMIC POPULATIONS") == std::string::npos)
      continue;
    std::map<int, double> by_atom;
    for (std::size_t r = k + 2; r < lines.size(); ++r) {
      const auto w = words(lines[r]);
      if (w.size() < 3 || w[0].find_first_not_of("0123456789") != std::string::npos) break;
      by_atom[std::stoi(w[0])] = std::stod(w[2]);
    }
    if (by_atom.empty()) continue;
    tables.emplace_back();
    for (const auto& [atom, population] : by_atom) tables.back().push_back(population);
  }
  Printed p;
  if (tables.empty()) return p;
  p.total = tables.back();
  if (tables.size() == 3)
    for (std::size_t a = 0; a < tables[0].size(); ++a)
      p.spin.push_back(tables[0][a] - tables[1][a]);
  return p;
}

// Area under the total column of each spin set of the DOS file against the Gaussian lines of
// width W (full width at half height) of every MO, each of weight 1 (its MO norm), halved as the
// file holds them, and cut to the grid: sum_i 0.5 * 0.9394 * sqrt(pi / 2.7725887) *
// [Phi((hi - e_i) / sigma) - Phi((lo - e_i) / sigma)].
void expect_dos_area(const std::string& file, const Counts& c, int nf, const std::string& where) {
  const auto lines = read_lines(file);
  ASSERT_GT(lines.size(), 2u) << where;
  const double step = 0.05, width = 0.5;
  const double sigma = width / std::sqrt(8.0 * std::log(2.0));
  const double area = 0.5 * 0.9394 * std::sqrt(std::numbers::pi / 2.7725887);
  const double lo = std::stod(words(lines.front()).at(0)) - step / 2;
  const double hi = std::stod(words(lines.back()).at(0)) + step / 2;
  for (int s = 0; s < c.spins; ++s) {
    double sum = 0.0;
    for (const auto& line : lines)
      sum += std::stod(words(line).at(static_cast<std::size_t>(1 + s * (nf + 1) + nf))) * step;
    double expected = 0.0;
    for (double e : c.energies[s])
      expected += area * 0.5 *
                  (std::erf((hi - e) / (sigma * std::numbers::sqrt2)) -
                   std::erf((lo - e) / (sigma * std::numbers::sqrt2)));
    EXPECT_NEAR(sum, expected, 0.01) << where << ": area under the total DOS of spin set " << s + 1;
  }
}

// Outputs of one run, by name, with the console's lead-in for each.
std::vector<std::pair<std::string, std::string>> expected_outputs(const ModeCase& m, int nf,
                                                                  const Counts& c,
                                                                  int package_code) {
  const std::string base = std::string("Qorix-MPA") + m.suffix +
                           (m.mode == Mode::kTwoFragments ? std::to_string(nf) : "");
  const std::string compositions = "      orbital compositions -> ";
  std::vector<std::pair<std::string, std::string>> out = {{base + ".txt", compositions}};
  if (package_code == 18 && nf == c.nbf) out.push_back({base + ".html", compositions});
  const bool tail = nf <= 13 || m.mode == Mode::kAtoms;
  if (nf > 1 && m.mode != Mode::kBasisFunctions && tail)
    out.push_back({m.mode == Mode::kAtoms ? "Qorix-atom-chimera.txt"
                                          : "Qorix-fr" + std::to_string(nf) + "-chimera.txt",
                   compositions});
  if (nf <= 13) {
    out.push_back({base + "-DOS-line.txt", "       line PDOS/TDOS data -> "});
    out.push_back({base + "-DOS.txt", " continuous PDOS/TDOS data -> "});
  }
  if (nf >= 2 && nf <= 13) {
    out.push_back({base + "-OPDOS-line.txt", "      line OPDOS plot data -> "});
    out.push_back({base + "-OPDOS.txt", "continuous OPDOS plot data -> "});
  }
  return out;
}

bool holds_undefined_number(const std::string& text) {
  if (text.find("******") != std::string::npos) return true;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (w == "nan" || w == "-nan" || w == "inf" || w == "-inf" || w == "+inf") return true;
  }
  return false;
}

// Sets up the fragment files of the mode and returns the fragment count.
int prepare_mode(Mode mode, const Counts& c, const std::string& converter_map) {
  fs::remove("qorixpar.txt");
  fs::remove("INPUT.s03");
  if (mode == Mode::kBasisFunctions) {
    fs::remove("INPUT.ind");
    return c.nbf;
  }
  if (mode == Mode::kAtoms) {
    write_file("INPUT.ind", converter_map);
    write_file("qorixpar.txt", "SPDF=ALL\n");  // adds the gross population table
    return read_fragment_map("INPUT.ind", c.nbf)->fragment_count();
  }
  const int half = c.nbf / 2;
  FragmentMap map;
  for (int i = 1; i <= c.nbf; ++i) map.owner.push_back(i <= half ? 1 : 2);
  write_fragment_map("INPUT.ind", map, MapLayout::kFragments);
  write_fragment_table(
      "INPUT.s03", {{"first half", 1, half, half}, {"second half", 1, c.nbf - half, c.nbf - half}});
  return 2;
}

TEST(FixtureSweep, EveryFixtureInEveryFragmentModeWritesItsFilesAndNumbers) {
  for (const char* program : {"Qorix-p11", "Qorix-S"})
    if (!fs::exists(qorix::testing::bin_dir() / program))
      GTEST_SKIP() << program << " is not built";
  std::vector<std::string> missing;
  for (const Fixture& fx : kFixtures) {
    const fs::path log = qorix::testing::fixtures() / fx.path;
    if (!fs::exists(log)) {
      missing.push_back(fx.path);
      continue;
    }
    TempDir dir;
    const bool converted = convert_fixture(log, fx.package_code);
    const Counts c = read_counts();
    const std::string converter_map = read_file("INPUT.ind");
    if (!converted || c.nbf <= 0 || converter_map.empty()) {
      ADD_FAILURE() << fx.path << ": conversion left no usable INPUT.c, INPUT.e or INPUT.ind\n"
                    << read_file("console.txt");
      continue;
    }
    const Printed printed =
        fx.package_code == 18 ? gaussian_populations(log) : gamess_populations(log);

    for (const ModeCase& m : kModes) {
      const std::string where = std::string(fx.path) + ", " + m.name;
      SCOPED_TRACE(where);
      std::vector<fs::path> earlier_outputs;
      for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind("Qorix-", 0) == 0)
          earlier_outputs.push_back(entry.path());
      for (const auto& path : earlier_outputs) fs::remove(path);
      const int nf = prepare_mode(m.mode, c, converter_map);
      write_status_record({1, 0, 0, fx.package_code, 1}, fs::path(fx.path).filename().string());
      run_composition();

      const std::string console = read_file("s.txt");
      const std::string status = read_file("jobstat.txt");
      if (status != "   0   0   0  " + std::to_string(fx.package_code) + "   1\n") {
        ADD_FAILURE() << where << ": status record after the run is \"" << status << "\"\n"
                      << console;
        continue;
      }

      // The files of the mode, non-empty and named in the closing list; nothing else left.
      const auto expected = expected_outputs(m, nf, c, fx.package_code);
      std::set<std::string> expected_names, left;
      for (const auto& [name, lead_in] : expected) {
        expected_names.insert(name);
        EXPECT_TRUE(fs::is_regular_file(name) && fs::file_size(name) > 0) << where << ": " << name;
        EXPECT_NE(console.find("\n" + lead_in + name + "\n"), std::string::npos)
            << where << ": file list lacks " << name;
        EXPECT_FALSE(holds_undefined_number(read_file(name)))
            << where << ": ****** or nan/inf in " << name;
      }
      for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Qorix-", 0) == 0 || name.rfind("scratch", 0) == 0) left.insert(name);
      }
      EXPECT_EQ(left, expected_names) << where << ": files left by the run";
      const std::string report_name = expected.front().first;
      if (!fs::exists(report_name)) continue;
      const auto report = read_lines(report_name);

      // Gross percentages over the occupied MOs give the electrons of each spin set.
      const auto percent = occupied_gross_percent(report, c, nf);
      if (percent[0].empty()) {
        ADD_FAILURE() << where << ": more gross rows than fragments in " << report_name;
        continue;
      }
      for (int s = 0; s < c.spins; ++s) {
        double electrons = 0.0;
        for (double p : percent[s]) electrons += p / 100.0;
        EXPECT_NEAR(electrons, c.occupied[s], 1e-2) << where << ": electrons of spin set " << s + 1;
      }

      if (nf <= 13)
        expect_dos_area(report_name.substr(0, report_name.size() - 4) + "-DOS.txt", c, nf, where);

      if (m.mode != Mode::kAtoms) continue;
      // Atom populations of the report against the package's Mulliken analysis: from the gross
      // population table (four decimals) when the basis has proper shell numbers, else from the
      // composition table (two decimals in per cent, so a wider margin).
      auto pop = gross_atom_populations(report, c.spins);
      double margin = 2e-3;
      if (pop[0].empty()) {
        const double per_mo = c.spins == 1 ? 2.0 : 1.0;
        for (int s = 0; s < 2; ++s) {
          pop[s].assign(static_cast<std::size_t>(nf), 0.0);
          if (s < c.spins)
            for (int a = 0; a < nf; ++a) pop[s][a] = per_mo * percent[s][a] / 100.0;
        }
        margin = 2e-3 + per_mo * 5e-5 * std::sqrt(static_cast<double>(c.occupied[0]));
      }
      if (pop[0].size() != printed.total.size()) {
        ADD_FAILURE() << where << ": " << pop[0].size() << " atoms in the report, "
                      << printed.total.size() << " in the package's Mulliken table";
        continue;
      }
      for (std::size_t a = 0; a < printed.total.size(); ++a) {
        EXPECT_NEAR(pop[0][a] + pop[1][a], printed.total[a], margin)
            << where << ": population of atom " << a + 1;
        if (!printed.spin.empty()) {
          EXPECT_NEAR(pop[0][a] - pop[1][a], printed.spin[a], margin)
              << where << ": spin density of atom " << a + 1;
        }
      }
    }
  }
  if (!missing.empty()) {
    std::string list;
    for (const auto& name : missing) list += (list.empty() ? "" : ", ") + name;
    GTEST_SKIP() << "fixture " << list << " not found beside the repository";
  }
}

}  // namespace
}  // namespace qorix::composition
