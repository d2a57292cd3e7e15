// DFTB+ runs through the converter: a restricted and a spin-polarised set of hand-written files
// (main output, detailed.out, oversqr.dat, eigenvec.out) with orbitals orthonormal in the
// overlap, and copies with each companion file missing or cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converted_files.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using qorix::testing::read_file;
using qorix::testing::TempDir;
using qorix::testing::write_file;

fs::path dftb_data(const std::string& set) {
  return fs::path(QORIX_TEST_DATA) / "conversion" / "data" / "dftb" / set;
}

// Copies one set of files into the working directory, the main output as INPUT.qor.
void place(const std::string& set) {
  fs::copy_file(dftb_data(set) / "dftb.out", "INPUT.qor", fs::copy_options::overwrite_existing);
  for (const char* name : {"detailed.out", "oversqr.dat", "eigenvec.out"})
    fs::copy_file(dftb_data(set) / name, name, fs::copy_options::overwrite_existing);
}

TEST(DftbReader, RestrictedAndPolarisedRunsConvert) {
  QORIX_REQUIRE_CONVERTER();
  struct Case {
    const char* set;
    int spin_sets;
    std::vector<double> energies_hartree;
  };
  const Case cases[] = {
      {"restricted", 1, {-0.51234567, -0.2, 0.31}},
      {"polarised", 2, {-0.51234567, -0.2, 0.31, -0.48, -0.15, 0.35}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    place(c.set);
    auto run = qorix::testing::run_converter_status(14, "dftb.out");
    ASSERT_EQ(run.status_line, "   0   0   0  14   1") << c.set << run.console;
    auto f = qorix::testing::read_converted();
    ASSERT_EQ(f.nbf, 3) << c.set;
    ASSERT_EQ(f.spin_sets, c.spin_sets) << c.set;
    // Every MO of every spin is normalised and orthogonal in the overlap of oversqr.dat.
    for (int spin = 1; spin <= f.spin_sets; ++spin)
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
          EXPECT_NEAR(f.mo_overlap(a, b, spin), a == b ? 1.0 : 0.0, 1e-6) << c.set << spin << a << b;
    EXPECT_NEAR(f.s(1, 3), 0.15, 1e-9);
    EXPECT_NEAR(f.s(2, 3), 0.35, 1e-9);
    ASSERT_EQ(f.energies.size(), c.energies_hartree.size());
    for (std::size_t k = 0; k < f.energies.size(); ++k)
      EXPECT_NEAR(f.energies[k], c.energies_hartree[k] * 27.2116, 1e-9) << c.set << k;
    EXPECT_EQ(f.atoms, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(f.angular, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(f.elements, (std::vector<std::string>{" x", " x", " x"}));
    EXPECT_EQ(f.symmetry.front(), "na ");
    // Columns 10-18 of the population line, then the atom columns 1-6 in parentheses.
    EXPECT_EQ(f.ao_labels.front(), "1   0   0(  ");
  }
}

TEST(DftbReader, MissingOrShortCompanionFilesStopWithTheirName) {
  QORIX_REQUIRE_CONVERTER();
  auto cut_after_lines = [](const std::string& text, int lines) {
    std::size_t pos = 0;
    for (int k = 0; k < lines; ++k) pos = text.find('\n', pos) + 1;
    return text.substr(0, pos);
  };
  const std::string eigen = read_file(dftb_data("polarised") / "eigenvec.out");
  const std::string overlap = read_file(dftb_data("polarised") / "oversqr.dat");
  const std::string detailed = read_file(dftb_data("polarised") / "detailed.out");
  struct Case {
    const char* what;
    const char* file;
    std::string content;  // empty: the file is removed
  };
  const Case cases[] = {
      {"detailed.out missing", "detailed.out", ""},
      {"oversqr.dat missing", "oversqr.dat", ""},
      {"eigenvec.out missing", "eigenvec.out", ""},
      {"eigenvec.out holds only the alpha set", "eigenvec.out",
       eigen.substr(0, eigen.find("\nEigenvector:   1    (down)"))},
      {"eigenvec.out ends inside an eigenvector", "eigenvec.out", cut_after_lines(eigen, 6)},
      {"oversqr.dat lacks its last row", "oversqr.dat", cut_after_lines(overlap, 7)},
      {"oversqr.dat row lacks a value", "oversqr.dat",
       cut_after_lines(overlap, 5) + "   1.000000000000000E+00   0.000000000000000E+00\n" +
           overlap.substr(cut_after_lines(overlap, 6).size())},
      // The basis-function list first, so that only the beta eigenvalues are cut.
      {"detailed.out ends inside the eigenvalues", "detailed.out",
       detailed.substr(detailed.find(" Orbital populations")) +
           detailed.substr(0, detailed.find("   -0.15000000"))},
      // Cut before a list: the energies of that spin set would all read as 0.
      {"detailed.out lacks the spin-down eigenvalues", "detailed.out",
       detailed.substr(0, detailed.find(" COMPONENT = down")) + detailed.substr(detailed.find(" Orbital populations"))},
      {"detailed.out lists no eigenvalues", "detailed.out", detailed.substr(detailed.find(" Orbital populations"))},
      {"oversqr.dat value beyond any range", "oversqr.dat",
       cut_after_lines(overlap, 5) + "  1.000000000000000E+999" + overlap.substr(cut_after_lines(overlap, 5).size() + 24)},
      {"oversqr.dat value blank", "oversqr.dat",
       cut_after_lines(overlap, 5) + std::string(24, ' ') + overlap.substr(cut_after_lines(overlap, 5).size() + 24)},
      {"eigenvector number out of order", "eigenvec.out",
       eigen.substr(0, eigen.find("Eigenvector:   2")) + "Eigenvector:   7" +
           eigen.substr(eigen.find("Eigenvector:   2") + 16)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    place("polarised");
    if (c.content.empty()) fs::remove(c.file);
    else write_file(c.file, c.content);
    auto run = qorix::testing::run_converter_status(14, "dftb.out");
    EXPECT_NE(run.status_line.substr(0, 4), "   0") << c.what;
    EXPECT_FALSE(fs::exists("qorix.c")) << c.what;
    if (std::string(c.what).find("number") == std::string::npos)
      EXPECT_NE(run.console.find(c.file), std::string::npos) << c.what << ": " << run.console;
    else
      EXPECT_NE(run.console.find("MO     2:    7"), std::string::npos) << run.console;
  }
}

}  // namespace
