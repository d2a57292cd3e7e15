// Compositions of real Gaussian outputs, converted by Qorix-p11, against the plain sums written
// out here from the same intermediate files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/fortran_format.hpp"
#include "composition/run.hpp"
#include "test_support.hpp"

namespace qt = qorix::testing;
namespace fs = std::filesystem;
using namespace qorix::composition;

namespace {

// Writes INPUT.qor and the status record as the driver does, runs the converter and moves its
// files into place. False when the converter is not built.
bool convert(const std::string& fixture) {
  const fs::path converter = qt::bin_dir() / "Qorix-p11";
  if (!fs::exists(converter)) return false;
  fs::copy_file(qt::fixtures() / fixture, "INPUT.qor");
  qt::write_file("jobstat.txt", "   1   0   0  18   1\n" + fs::path(fixture).filename().string() + "\n");
  const std::string command = converter.string() + " > p11.txt 2>&1 < /dev/null";
  // An ASSERT macro cannot be used in a function that returns bool. A failing converter is
  // therefore recorded as a test failure, yet the renames below still run and the result is still
  // true.
  EXPECT_EQ(std::system(command.c_str()), 0);
  for (const char* ext : {"c", "e", "o", "g", "aa", "ab", "ao"})
    if (fs::exists(std::string("qorix.") + ext))
      fs::rename(std::string("qorix.") + ext, std::string("INPUT.") + ext);
  return true;
}

struct Intermediate {
  int nbf = 0, nmo = 0, spins = 1;
  int nocc[2] = {0, 0};
  std::vector<double> c;  // [s][m][i]
  std::vector<double> s;  // nbf x nbf
  std::vector<int> atom;  // per basis function
  int atoms = 0;
  // The spin is widened to size_t first, so the whole index is computed in that type. With nmo 8
  // and nbf 10, spin 1, m 2 and i 3 give (1*8+2)*10+3 = 103.
  double coef(int spin, int m, int i) const {
    return c[(static_cast<std::size_t>(spin) * nmo + m) * nbf + i];
  }
  double overlap(int i, int j) const { return s[static_cast<std::size_t>(i) * nbf + j]; }
};

// Reads from the current folder without checking that the files opened; check_fixture asserts nbf
// afterwards, which stops it when INPUT.c gave no sizes.
Intermediate read_intermediate() {
  Intermediate in;
  std::ifstream c("INPUT.c");
  std::string line;
  for (int r = 0; r < 5; ++r) std::getline(c, line);
  int mode = 0, unused = 0;
  c >> mode >> in.spins >> unused;
  c >> in.nbf >> in.nmo >> in.nocc[0] >> unused >> in.nocc[1] >> unused >> unused;
  in.c.resize(static_cast<std::size_t>(in.spins) * in.nmo * in.nbf);
  for (double& value : in.c) c >> value;
  in.s.assign(static_cast<std::size_t>(in.nbf) * in.nbf, 0.0);
  std::ifstream o("INPUT.o");
  // INPUT.o holds only the part above the diagonal, row by row: nbf 3 takes the words for (0,1),
  // (0,2) and (1,2). The diagonal is set to 1 here and each value is mirrored. A file that ends
  // early makes stod throw on an empty word.
  for (int i = 0; i < in.nbf; ++i) {
    in.s[static_cast<std::size_t>(i) * in.nbf + i] = 1.0;
    for (int j = i + 1; j < in.nbf; ++j) {
      std::string word;
      o >> word;
      const double value = std::stod(word);
      in.s[static_cast<std::size_t>(i) * in.nbf + j] = in.s[static_cast<std::size_t>(j) * in.nbf + i] = value;
    }
  }
  std::ifstream ind("INPUT.ind");
  ind >> mode;
  in.atom.resize(static_cast<std::size_t>(in.nbf));
  for (int i = 0; i < in.nbf; ++i) {
    int index = 0;
    // The index is discarded, so atom is filled in record order and the records have to follow the
    // order of the basis functions.
    ind >> index >> in.atom[static_cast<std::size_t>(i)];
    in.atoms = std::max(in.atoms, in.atom[static_cast<std::size_t>(i)]);
  }
  return in;
}

void run_in_process(RunParts& st) {
  st.outputs.console = qorix::TextWriter("console.txt");
  run(st);
  // Closed so that the text is on disk before a failing check reads console.txt.
  st.outputs.console.close();
}

void check_fixture(const std::string& fixture) {
  qt::TempDir dir;
  if (!convert(fixture)) GTEST_SKIP() << "Qorix-p11 is not built";
  const Intermediate in = read_intermediate();
  ASSERT_GT(in.nbf, 0);

  RunParts mpa;
  run_in_process(mpa);
  // The last field tells the two methods apart: 1 after this run, -1 after the SCPA run below.
  ASSERT_EQ(qt::read_file("jobstat.txt"), "   0   0   0  18   1\n") << qt::read_file("console.txt");
  ASSERT_EQ(mpa.fragments.nf, in.atoms);
  ASSERT_TRUE(mpa.results.keeps_gross_fractions);

  for (int s = 0; s < in.spins; ++s) {
    const int homo = in.nocc[s];
    // MPA: c_i (S c)_i summed per atom.
    for (int m = std::max(1, homo - 2); m <= std::min(in.nmo, homo + 3); ++m) {
      std::vector<double> atom(static_cast<std::size_t>(in.atoms + 1), 0.0);
      for (int i = 0; i < in.nbf; ++i) {
        // Row i of S times the MO vector. Here m counts from 1 as in the results, hence m - 1 for
        // coef.
        double sc = 0;
        for (int j = 0; j < in.nbf; ++j) sc += in.overlap(i, j) * in.coef(s, m - 1, j);
        atom[static_cast<std::size_t>(in.atom[static_cast<std::size_t>(i)])] += in.coef(s, m - 1, i) * sc;
      }
      for (int a = 1; a <= in.atoms; ++a)
        EXPECT_NEAR(mpa.results.gross(m, a, s + 1), atom[static_cast<std::size_t>(a)], 1e-6)
            << fixture << " spin " << s + 1 << " MO " << m << " atom " << a;
    }
    // Gross populations over the occupied MOs add up to the electrons of the spin set.
    double electrons = 0;
    // A normalised MO spreads a total of 1 over its atoms, so the sum equals the number of
    // occupied MOs, even in a restricted run where each holds two electrons.
    for (int m = 1; m <= homo; ++m)
      for (int a = 1; a <= in.atoms; ++a) electrons += mpa.results.gross(m, a, s + 1);
    EXPECT_NEAR(electrons, homo, 1e-3) << fixture << " spin " << s + 1;
  }

  // The parameter file has to appear between the two runs, as the first must not see it. The
  // intermediate files are reused as they are.
  qt::write_file("qorixpar.txt", "SCPA\n");
  RunParts scpa;
  run_in_process(scpa);
  ASSERT_EQ(qt::read_file("jobstat.txt"), "   0   0   0  18  -1\n");
  for (int s = 0; s < in.spins; ++s) {
    const int homo = in.nocc[s];
    for (int m = std::max(1, homo - 2); m <= std::min(in.nmo, homo + 3); ++m) {
      std::vector<double> atom(static_cast<std::size_t>(in.atoms + 1), 0.0);
      // The squares alone need not add up to 1, as overlap is left out, so each atom's share is
      // divided by their sum. Coefficients 0.6 and 0.6 on two atoms give 0.36/0.72 = 0.5 each.
      double norm = 0;
      for (int i = 0; i < in.nbf; ++i) {
        const double ci = in.coef(s, m - 1, i);
        atom[static_cast<std::size_t>(in.atom[static_cast<std::size_t>(i)])] += ci * ci;
        norm += ci * ci;
      }
      for (int a = 1; a <= in.atoms; ++a)
        EXPECT_NEAR(scpa.results.gross(m, a, s + 1), atom[static_cast<std::size_t>(a)] / norm, 1e-6)
            << fixture << " SCPA spin " << s + 1 << " MO " << m << " atom " << a;
    }
  }
  EXPECT_TRUE(fs::exists("Qorix-SCPA-atom.txt"));
}

}  // namespace

TEST(CompositionFixtures, RestrictedGaussianAtomsMpaAndScpa) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_sp.out");
  check_fixture("gaussian/g09-dvb_sp.out");
}

TEST(CompositionFixtures, UnrestrictedGaussianAtomsMpaAndScpa) {
  QORIX_REQUIRE_FIXTURE("gaussian/g09-dvb_un_sp.log");
  check_fixture("gaussian/g09-dvb_un_sp.log");
}

TEST(CompositionFixtures, EveryFragmentModeWritesItsReport) {
  QORIX_REQUIRE_FIXTURE("gaussian/g03-BH3CO-sp.log");
  qt::TempDir dir;
  if (!convert("gaussian/g03-BH3CO-sp.log")) GTEST_SKIP() << "Qorix-p11 is not built";
  const std::string program = (qt::bin_dir() / "Qorix-S").string() + " > s.txt 2>&1 < /dev/null";
  // Every atom a fragment (the converter's map).
  ASSERT_EQ(std::system(program.c_str()), 0);
  EXPECT_EQ(qt::read_file("jobstat.txt"), "   0   0   0  18   1\n");
  EXPECT_TRUE(fs::exists("Qorix-MPA-atom.txt"));
  // User fragments: BH3 and CO, as the driver writes them.
  const Intermediate in = read_intermediate();
  // The atoms come from the converter's INPUT.ind, which is why it is read before this map
  // overwrites it below.
  std::string map = "   0\n", table;
  int counts[2] = {0, 0};
  for (int i = 0; i < in.nbf; ++i) {
    const int fragment = in.atom[static_cast<std::size_t>(i)] <= 4 ? 1 : 2;  // B H H H | C O
    ++counts[fragment - 1];
    map += qorix::fmt::I(i + 1, 8) + qorix::fmt::I(fragment, 8) + "\n";
  }
  // Built after the loop because each fragment's line ends with its number of basis functions,
  // counted there.
  table = "BH3\n    2    4" + qorix::fmt::I(counts[0], 5) + "\nCO\n    2    2" +
          qorix::fmt::I(counts[1], 5) + "\n";
  qt::write_file("INPUT.ind", map);
  qt::write_file("INPUT.s03", table);
  ASSERT_EQ(std::system(program.c_str()), 0);
  EXPECT_EQ(qt::read_file("jobstat.txt"), "   0   0   0  18   1\n");
  const std::string fragments = qt::read_file("Qorix-MPA-fr2.txt");
  // Two fragments make one pair, so this row must be present.
  EXPECT_NE(fragments.find("OP( 1 &  2 )"), std::string::npos);
  // Every basis function a fragment.
  fs::remove("INPUT.ind");
  // The test leaves INPUT.s03 in the folder, so the map is the only input it takes away between
  // these two runs.
  ASSERT_EQ(std::system(program.c_str()), 0);
  EXPECT_EQ(qt::read_file("jobstat.txt"), "   0   0   0  18   1\n");
  EXPECT_TRUE(fs::exists("Qorix-MPA-orb.txt"));
  EXPECT_TRUE(fs::exists("Qorix-MPA-orb.html"));
}
