#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/chimera_attributes.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

std::vector<std::string> section_names(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const auto& line : lines)
    if (line.rfind("attribute: ", 0) == 0) names.push_back(line.substr(11));
  return names;
}

// Gross fractions where fragment f holds (f / sum) of every MO, so each MO adds up to 1.
std::vector<double> even_fractions(int nf, int nmo) {
  std::vector<double> g(static_cast<std::size_t>(nf * nmo));
  const double sum = nf * (nf + 1) / 2.0;
  for (int f = 1; f <= nf; ++f)
    for (int m = 1; m <= nmo; ++m) g[static_cast<std::size_t>((f - 1) * nmo + m - 1)] = f / sum;
  return g;
}

struct AttributeRun {
  std::vector<double> alpha, beta;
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
  for (std::size_t i = 0; i < kept.size(); ++i) old += kept[i] + (i % 7 == 0 ? "   \n" : "\n");
  write_file("Qorix-atom-chimera.txt", old);

  AttributeRun run(2, 5, 1, 30, {12, 12}, 1);
  ASSERT_TRUE(run.write());
  const auto lines = read_lines("Qorix-atom-chimera.txt");
  ASSERT_EQ(lines.size(), 32u + 21u * 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 32), kept);
  EXPECT_EQ(lines[32], "attribute: alphaMO_2_MPA");
  EXPECT_FALSE(std::filesystem::exists("Qorix-temp5.txt"));

  const auto names = section_names(lines);
  ASSERT_EQ(names.size(), 4u + 21u);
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

TEST(ChimeraAttributes, ValuesOutsideTheFieldShowAsAsterisks) {
  TempDir dir;
  const double percent[] = {12.3456, 100.0, 999.994, 1000.0, -99.99, -100.0};
  {
    TextWriter out("section.txt");
    CHIMERA(out, 1, 7, 6, {7, 7}, percent, 1);
  }
  EXPECT_EQ(read_file("section.txt"),
            "attribute: alphaMO_7_HOMO_MPA\nrecipient: atoms\nmatch mode: 1-to-1\n"
            "\t@/serialNumber=1\t12.35\n\t@/serialNumber=2\t100.00\n"
            "\t@/serialNumber=3\t999.99\n\t@/serialNumber=4\t******\n"
            "\t@/serialNumber=5\t-99.99\n\t@/serialNumber=6\t******\n");
}

TEST(ChimeraAttributes, FailedRewriteLeavesTheOldLines) {
  TempDir dir;
  write_file("Qorix-atom-chimera.txt", "attribute: spin_MPA\nrecipient: atoms\n");
  // The scratch name is taken by a folder, so the new content cannot be built.
  std::filesystem::create_directory("Qorix-temp5.txt");
  AttributeRun run(2, 2, 1, 4, {2, 2}, 1);
  EXPECT_FALSE(run.write());
  EXPECT_EQ(read_file("Qorix-atom-chimera.txt"), "attribute: spin_MPA\nrecipient: atoms\n");
  EXPECT_NE(read_file("console.txt").find("left as it was"), std::string::npos);
}

}  // namespace
}  // namespace qorix::composition
