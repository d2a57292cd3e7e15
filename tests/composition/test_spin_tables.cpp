#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/spin_tables.hpp"
#include "later_outputs_test_support.hpp"

namespace qorix::composition {
namespace {

// Two atoms, C and H, with s and p shells. Occupied-MO sums per spin (s, p, gross):
// C: alpha 0.7 1.3 2.0, beta 0.5 1.0 1.5; H: alpha 0.4 0 0.4, beta 0.5 0 0.5.
struct TableParts {
  Calculation calc;
  Fragments fragments;
  LoopResults results;
};

TableParts two_atoms(int spin_sets, int mode, int nsh) {
  TableParts state;
  state.calc.spin_sets = spin_sets;
  state.fragments.mode = mode;
  state.fragments.spdf = 1;
  state.fragments.nf = 2;
  state.fragments.nsh = nsh;
  state.results.start(2, 2, nsh);
  state.fragments.element_symbols = mode == kModeAtoms ? std::vector<std::string>{"C ", "H "}
                                             : std::vector<std::string>{"  ", "  "};
  const double values[2][2][3] = {{{0.7, 1.3, 2.0}, {0.5, 1.0, 1.5}},
                                  {{0.4, 0.0, 0.4}, {0.5, 0.0, 0.5}}};
  for (int f = 1; f <= 2; ++f)
    for (int s = 1; s <= 2; ++s) {
      const auto& v = values[f - 1][s - 1];
      if (nsh == 2) {
        state.results.shell_population(f, 0, s) = v[0];
        state.results.shell_population(f, 1, s) = v[1];
      } else {
        state.results.shell_population(f, 0, s) = v[2];  // only s functions: the shell is the whole
      }
      state.results.shell_population(f, nsh, s) = v[2];
    }
  state.results.beta_lumo_composition = {0.6, 0.4};
  state.results.beta_lumo_filled = true;
  return state;
}

std::vector<std::string> tables(const TableParts& state) {
  {
    TextWriter report("report.txt");
    write_spin_density_table(state.calc, state.fragments, state.results, report);
    write_gross_population_table(state.calc, state.fragments, state.results, report);
  }
  return read_lines("report.txt");
}

TEST(SpinTables, UnrestrictedAtomsWithShells) {
  TempDir dir;
  EXPECT_EQ(tables(two_atoms(2, kModeAtoms, 2)),
            (std::vector<std::string>{
                "",
                "ATOM  == beta- ============== SPIN DENSITY ================",
                "         LUMO     gross   -- s --  -- p --",
                "   1C   0.60000  0.50000  0.20000  0.30000",
                "   2H   0.40000 -0.10000 -0.10000  0.00000",
                "",
                "ATOM  ====== ALPHA- and BETA-SPIN GROSS POPULATIONS ======",
                "      A: - s -  - p - B: - s -  - p - ",
                "   1C   0.7000  1.3000  0.5000  1.0000",
                "   2H   0.4000  0.0000  0.5000  0.0000",
            }));
}

TEST(SpinTables, RestrictedRunsDoubleTheOccupiedSums) {
  TempDir dir;
  EXPECT_EQ(tables(two_atoms(1, kModeUser, 2)),
            (std::vector<std::string>{
                "",
                "FRAGMENT============== GROSS POPULATIONS =================",
                "         - s -  - p - ",
                "   1    1.4000  2.6000",
                "   2    0.8000  0.0000",
            }));
}

TEST(SpinTables, OnlySFunctionsAndSingleBasisFunctions) {
  TempDir dir;
  // Only s functions: the spin density table has LUMO and gross alone; the gross population
  // table has no shell labels but one value per spin.
  EXPECT_EQ(tables(two_atoms(2, kModeAtoms, 1)),
            (std::vector<std::string>{
                "",
                "ATOM  == beta- ============== SPIN DENSITY ================",
                "         LUMO     gross ",
                "   1C   0.60000  0.50000",
                "   2H   0.40000 -0.10000",
                "",
                "ATOM  ====== ALPHA- and BETA-SPIN GROSS POPULATIONS ======",
                "      A:B:",
                "   1C   2.0000  1.5000",
                "   2H   0.4000  0.5000",
            }));
  // Every basis function a fragment: blank symbols, and never a gross population table; a beta
  // set without a LUMO shows zeros in its column.
  TableParts basis = two_atoms(2, kModeBasis, 1);
  basis.results.beta_lumo_filled = false;
  const auto lines = tables(basis);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "FRAGMENT= beta- ============== SPIN DENSITY ================");
  EXPECT_EQ(lines[3], "   1    0.00000  0.50000");
  // Shell breakdown off: no gross population table.
  TableParts off = two_atoms(1, kModeAtoms, 2);
  off.fragments.spdf = 0;
  EXPECT_TRUE(tables(off).empty());
}

}  // namespace
}  // namespace qorix::composition
