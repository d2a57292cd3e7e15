/*
 * Checks the section files of per-atom and per-fragment values written for the viewer, mostly by
 * filling a request with synthetic orbital shares, writing the file and comparing its lines. The
 * request builder feeds the writer, and the lines read back are reduced to section names, whose
 * count and order show which orbitals were chosen. Other tests call the section formatter directly
 * or run the built programs on a real log. Files are found by name in the working directory, so a
 * temporary folder must exist before anything is written, and a fresh one per case keeps an
 * earlier file from being extended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/chimera_attributes.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

// Collects the section titles in file order. The prefix "attribute: " is 11 characters long, hence
// the substr, and the rfind from position 0 matches it only at the start of a line.
std::vector<std::string> section_names(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const auto& line : lines)
    if (line.rfind("attribute: ", 0) == 0) names.push_back(line.substr(11));
  return names;
}

// Gross fractions where fragment f holds (f / sum) of every MO, so each MO adds up to 1.
MoResults even_fractions(int nf, int nmo) {
  // One block of nmo values per fragment: with nmo = 30, fragment 2 starts at index 30.
  MoResults g(static_cast<std::size_t>(nf * nmo));
  // 1 + 2 + ... + nf, so with nf = 5 the sum is 15 and fragment 5 holds 5/15 of each MO.
  const double sum = nf * (nf + 1) / 2.0;
  for (int f = 1; f <= nf; ++f)
    for (int m = 1; m <= nmo; ++m) g[static_cast<std::size_t>((f - 1) * nmo + m - 1)] = f / sum;
  return g;
}

// Owns the data that the request points to. The pointers lead into this very object, so a copy
// would still refer to the original's arrays; keep each run in place while it is used. NPA data
// stays unlinked until a test sets request.npa.
struct AttributeRun {
  MoResults alpha, beta;
  NpaAtoms npa;
  AttributeRequest request;
  AttributeRun(int mode, int nf, int spins, int nmo, std::array<int, 2> occupied, int method) {
    alpha = even_fractions(nf, nmo);
    beta = even_fractions(nf, nmo);
    request.fragment_mode = mode;
    request.fragment_count = nf;
    request.spin_sets = spins;
    request.mo_count = nmo;
    request.occupied = occupied;
    request.method = method;
    request.gross[0] = &alpha;
    request.gross[1] = &beta;
  }
  bool write() {
    // The console text goes to a file in the working directory, so a TempDir must already be
    // active.
    TextWriter console("console.txt");
    return write_attribute_file(request, console);
  }
};

TEST(ChimeraAttributes, FileLeftByTheBondOrderRunIsKeptAndExtended) {
  TempDir dir;
  // Four sections of five atoms as the bond-order program writes them; a few trailing blanks.
  std::string old;
  std::vector<std::string> kept;
  for (const char* name : {"spin_MPA", "spin_LPA", "totalValence", "freeValence"}) {
    kept.push_back(std::string("attribute: ") + name);
    kept.push_back("recipient: atoms");
    kept.push_back("match mode: 1-to-1");
    for (int a = 1; a <= 5; ++a) kept.push_back("\t@/serialNumber=" + std::to_string(a) + "\t0.25");
  }
  // Every seventh line gets trailing blanks, while the expected lines in kept have none.
  for (std::size_t i = 0; i < kept.size(); ++i) old += kept[i] + (i % 7 == 0 ? "   \n" : "\n");
  write_file("Qorix-atom-chimera.txt", old);

  AttributeRun run(2, 5, 1, 30, {12, 12}, 1);
  ASSERT_TRUE(run.write());
  const auto lines = read_lines("Qorix-atom-chimera.txt");
  // The old part is 4 sections of 3 header and 5 value lines, 32 in all. The new part runs from
  // ten MOs below the HOMO to ten above it, 12 - 10 = 2 to 12 + 10 = 22, giving 21 sections of 8
  // lines.
  ASSERT_EQ(lines.size(), 32u + 21u * 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 32), kept);
  EXPECT_EQ(lines[32], "attribute: alphaMO_2_MPA");
  EXPECT_FALSE(std::filesystem::exists("Qorix-temp5.txt"));

  const auto names = section_names(lines);
  ASSERT_EQ(names.size(), 4u + 21u);
  // Index 4 is the first section after the four kept ones, so MO m stands at index m + 2: the HOMO
  // 12 at 14, the LUMO 13 at 15.
  EXPECT_EQ(names[4], "alphaMO_2_MPA");
  EXPECT_EQ(names[14], "alphaMO_12_HOMO_MPA");
  EXPECT_EQ(names[15], "alphaMO_13_LUMO_MPA");
  EXPECT_EQ(names.back(), "alphaMO_22_MPA");
  // Per cent with two decimals, no blanks: fragment 1 holds 1/15 of each MO.
  EXPECT_EQ(lines[35], "\t@/serialNumber=1\t6.67");
  EXPECT_EQ(lines[39], "\t@/serialNumber=5\t33.33");
}

TEST(ChimeraAttributes, SectionNamesAndRanges) {
  struct Case {
    const char* name;
    int mode, nf, spins, nmo;
    std::array<int, 2> occupied;
    int method;
    const char* file;
    std::vector<std::string> first_names;
    std::size_t sections;
  };
  // The window of ten MOs on each side of the HOMO is cut to 1..nmo. HOMO 3 of 8 gives 1..8, eight
  // sections. In the unrestricted case alpha has HOMO 13 and gives 3..14, twelve sections, and
  // beta has HOMO 12 and gives 2..14, thirteen.
  const Case cases[] = {
      {"clipped at both ends", 2, 3, 1, 8, {3, 3}, 0, "Qorix-atom-chimera.txt",
       {"alphaMO_1_ZDO", "alphaMO_2_ZDO", "alphaMO_3_HOMO_ZDO", "alphaMO_4_LUMO_ZDO"}, 8},
      {"unrestricted, beta numbered in its set", 2, 2, 2, 14, {13, 12}, 2,
       "Qorix-atom-chimera.txt", {"alphaMO_3_MMPA"}, 12 + 13},
      {"user fragments", 0, 4, 1, 3, {1, 1}, -1, "Qorix-fr4-chimera.txt",
       {"alphaMO_1_HOMO_SCPA", "alphaMO_2_LUMO_SCPA", "alphaMO_3_SCPA"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    AttributeRun run(c.mode, c.nf, c.spins, c.nmo, c.occupied, c.method);
    ASSERT_TRUE(run.write());
    const auto names = section_names(read_lines(c.file));
    ASSERT_EQ(names.size(), c.sections);
    for (std::size_t i = 0; i < c.first_names.size(); ++i) EXPECT_EQ(names[i], c.first_names[i]);
    // Beta follows the twelve alpha sections and starts at its own MO 2, so beta MO m is at index
    // m + 10.
    if (c.spins == 2) {
      EXPECT_EQ(names[12], "betaMO_2_MMPA");
      EXPECT_EQ(names[22], "betaMO_12_HOMO_MMPA");
      EXPECT_EQ(names[23], "betaMO_13_LUMO_MMPA");
    }
  }
  EXPECT_EQ(attribute_file_name(0, 12), "Qorix-fr12-chimera.txt");
}

TEST(ChimeraAttributes, NpaSectionsOnlyForAtoms) {
  for (int mode : {2, 0}) {
    for (int spins : {1, 2}) {
      TempDir dir;
      AttributeRun run(mode, 2, spins, 4, {2, 1}, 1);
      run.npa.charge = {-0.5, 0.5};
      // Rows are atoms and columns the two spins, counted from 1. The spin value is the first
      // column minus the second: 4.75 - 4.0 = 0.75 for atom 1 and 0.25 - 0.5 = -0.25 for atom 2.
      run.npa.population = Matrix(2, 2);
      run.npa.population(1, 1) = 4.75;
      run.npa.population(1, 2) = 4.0;
      run.npa.population(2, 1) = 0.25;
      run.npa.population(2, 2) = 0.5;
      run.request.npa = &run.npa;
      ASSERT_TRUE(run.write());
      const auto lines = read_lines(attribute_file_name(mode, 2));
      const auto names = section_names(lines);
      const bool charges = std::find(names.begin(), names.end(), "charge_NPA") != names.end();
      const bool spin = std::find(names.begin(), names.end(), "spin_NPA") != names.end();
      EXPECT_EQ(charges, mode == 2);
      EXPECT_EQ(spin, mode == 2 && spins == 2);
      if (mode == 2 && spins == 2) {
        ASSERT_GE(lines.size(), 10u);
        // Two sections of 3 header lines and 2 atoms each make the last 10 lines, so this also
        // fixes that the NPA sections come after the MO sections, charge before spin.
        const std::vector<std::string> tail(lines.end() - 10, lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{
                            "attribute: charge_NPA", "recipient: atoms", "match mode: 1-to-1",
                            "\t@/serialNumber=1\t-0.50", "\t@/serialNumber=2\t0.50",
                            "attribute: spin_NPA", "recipient: atoms", "match mode: 1-to-1",
                            "\t@/serialNumber=1\t0.75", "\t@/serialNumber=2\t-0.25"}));
      }
    }
  }
}

TEST(ChimeraAttributes, ValuesAreReadableNumbersAlsoOutsideTheField) {
  TempDir dir;
  // Values that fit the 6-column field keep it (leading blanks removed); wider ones are written
  // in full with two decimals, as the viewer needs a number on every line.
  struct Case {
    double percent;
    const char* text;
  };
  // The edge is the rounded text, not the value: 999.994 becomes 999.99 and fits six columns,
  // while 999.995 becomes 1000.00 and needs seven. The minus sign takes a column too, so -99.99
  // fits and -100.00 does not.
  const Case cases[] = {
      {12.3456, "12.35"},  {100.0, "100.00"},   {999.994, "999.99"},    {-99.99, "-99.99"},
      {0.5, "0.50"},       {1000.0, "1000.00"},    {999.995, "1000.00"},
      {-100.0, "-100.00"}, {-1234.5678, "-1234.57"}, {123456.789, "123456.79"},
  };
  constexpr int count = static_cast<int>(std::size(cases));
  std::vector<double> percent;
  for (const auto& c : cases) percent.push_back(c.percent);
  {
    TextWriter out("section.txt");
    // MO 7 with 7 occupied MOs makes this the HOMO section.
    CHIMERA(out, 1, 7, count, {7, 7}, percent.data(), 1);
  }
  const auto lines = read_lines("section.txt");
  ASSERT_EQ(lines.size(), 3u + std::size(cases));
  EXPECT_EQ(lines[0], "attribute: alphaMO_7_HOMO_MPA");
  for (int f = 1; f <= count; ++f) {
    SCOPED_TRACE(cases[f - 1].percent);
    // Three header lines come first, so fragment 1 is at index 3.
    EXPECT_EQ(lines[static_cast<std::size_t>(f + 2)],
              "\t@/serialNumber=" + std::to_string(f) + "\t" + cases[f - 1].text);
  }
}

// Modified Mulliken percentages of single atoms reach well beyond the 6-column field in this
// molecule; every value line must still hold a number, and each MO's shares add up to 100 %.
TEST(ChimeraAttributes, WideMmpaValuesOfARealRunStayReadable) {
  QORIX_REQUIRE_CONVERTED_RUN("gaussian/g03-BH3CO-sp.log");
  TempDir dir;
  ASSERT_TRUE(convert_fixture(qorix::testing::fixtures() / "gaussian/g03-BH3CO-sp.log"));
  write_file("qorixpar.txt", "MMPA\n");
  run_composition();
  const auto lines = read_lines("Qorix-atom-chimera.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("attribute: alphaMO_", 0), 0u) << lines[0];
  int sections = 0, wide = 0;
  double sum = 0.0;
  // Checks the section just finished. The first title has nothing before it, hence the test on
  // sections, and the last section has no title after it, hence the extra call below the loop.
  // Two-decimal rounding adds at most 0.005 per atom, so 0.05 leaves room for ten atoms.
  auto close_section = [&] {
    if (sections > 0) {
      EXPECT_NEAR(sum, 100.0, 0.05) << "section " << sections;
    }
    sum = 0.0;
  };
  for (const auto& line : lines) {
    if (line.rfind("attribute: ", 0) == 0) {
      close_section();
      ++sections;
      EXPECT_NE(line.find("_MMPA"), std::string::npos) << line;
      continue;
    }
    // The recipient and match mode lines have no leading tab and are passed over.
    if (line.empty() || line[0] != '\t') continue;
    const std::string value = line.substr(line.rfind('\t') + 1);
    SCOPED_TRACE(line);
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    ASSERT_FALSE(value.empty());
    // strtod stops at the first character it cannot use, so ending short of the full text means a
    // filled or damaged field.
    ASSERT_EQ(end, value.c_str() + value.size()) << "not a number";
    const std::size_t point = value.find('.');
    ASSERT_NE(point, std::string::npos);
    EXPECT_EQ(value.size() - point, 3u);  // two decimals
    // The smallest magnitudes that need more than six columns with two decimals; without such
    // values the test would prove nothing about wide numbers.
    wide += v >= 1000.0 || v <= -100.0;
    sum += v;
  }
  close_section();
  EXPECT_EQ(sections, 21);
  EXPECT_GT(wide, 0) << "the fixture no longer shows values beyond the field";
}

TEST(ChimeraAttributes, FailedRewriteLeavesTheOldLines) {
  TempDir dir;
  write_file("Qorix-atom-chimera.txt", "attribute: spin_MPA\nrecipient: atoms\n");
  // The scratch name is taken by a folder, so the new content cannot be built: the run ends
  // with the scratch file's name, and the attribute file keeps its lines.
  std::filesystem::create_directory("Qorix-temp5.txt");
  AttributeRun run(2, 2, 1, 4, {2, 2}, 1);
  try {
    run.write();
    ADD_FAILURE() << "the failed rewrite went unreported";
  } catch (const WriteFailure& failure) {
    EXPECT_EQ(failure.file(), "Qorix-temp5.txt");
  }
  EXPECT_EQ(read_file("Qorix-atom-chimera.txt"), "attribute: spin_MPA\nrecipient: atoms\n");
  // The folder is empty, so a plain remove during cleanup would succeed in deleting it; the failed
  // run must leave it alone.
  EXPECT_TRUE(std::filesystem::is_directory("Qorix-temp5.txt"));
}

}  // namespace
}  // namespace qorix::composition
