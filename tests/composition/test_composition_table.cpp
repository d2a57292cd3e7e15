// The composition table block of the report and the HTML row of one MO.
#include <gtest/gtest.h>

#include "composition/table.hpp"
#include "test_support.hpp"

using namespace qorix;
namespace qt = qorix::testing;
using namespace qorix::composition;

namespace {

// The parts of a run that the table reads.
struct TableParts {
  Calculation calc;
  Options options;
  Fragments fragments;
};

std::string render(const TableParts& st, int spin, int offset, const CompositionBlock& block) {
  qt::TempDir dir;
  {
    TextWriter out("block.txt");
    PECHAT(out, st.calc, st.options, st.fragments, spin, offset, block);
  }
  return qt::read_file("block.txt");
}

// Two fragments form a single pair, hence pair_count 1. With 5 alpha and 4 beta orbitals occupied,
// the spin passed to PECHAT changes where the HOMO lies.
TableParts two_fragments() {
  TableParts st;
  st.fragments.nf = 2;
  st.calc.nbf = 4;
  st.fragments.nsh = 2;
  st.calc.nocc = {5, 4};
  st.fragments.mode = kModeUser;
  st.fragments.element_symbols = {"  ", "  "};
  st.fragments.spdf_selection = {1, 1};
  st.fragments.pair_count = 1;
  return st;
}

}  // namespace

TEST(CompositionTable, FrontierLabels) {
  struct Case { int m, homo; const char* label; };
  const Case cases[] = {
      {100, 100, "    HOMO"}, {101, 100, "    LUMO"},   {102, 100, "  LUMO+1"},
      {110, 100, "  LUMO+9"}, {111, 100, " LUMO+10"},   {99, 100, "  HOMO-1"},
      {91, 100, "  HOMO-9"},  {90, 100, " HOMO-10"},    {1, 0, "    LUMO"},
  };
  // The LUMO is homo + 1, so MO 110 with homo 100 is LUMO+9. Each label fills 8 characters, the
  // width of a column, and homo 0 makes MO 1 the LUMO.
  for (const Case& c : cases) EXPECT_EQ(frontier_label(c.m, c.homo), c.label) << c.m;
}

TEST(CompositionTable, BlockWithNetShellAndOverlapRows) {
  TableParts st = two_fragments();
  st.fragments.spdf = 1;
  st.options.net_populations = true;
  st.fragments.overlap_populations = true;
  CompositionBlock b;
  // The second argument, 2, is also the slot of the fragment total: slots 0 and 1 take the s and p
  // parts, slot -1 the net population.
  b.reset(2, 2, 1, 3);
  b.energies = {-12.345, -1234.5, 0.5};
  b.symmetry = {"A1  ", "B2  ", "na  "};
  // fragment 1: s and p parts; fragment 2: s only, with a net part below 0.01 everywhere
  const double f1s[] = {50, 10, 0}, f1p[] = {20, 0, 0.005}, f2s[] = {30, 90, 99.995};
  // Slot 2 is filled with the sum of the parts, 50 + 20 = 70 for fragment 1 in column 1. The p
  // part of fragment 2 is left unset, and its row is missing from the expected text.
  for (int c = 1; c <= 3; ++c) {
    b.at(1, 0, c) = f1s[c - 1];
    b.at(1, 1, c) = f1p[c - 1];
    b.at(1, 2, c) = f1s[c - 1] + f1p[c - 1];
    b.at(1, -1, c) = 60.0;
    b.at(2, 0, c) = f2s[c - 1];
    b.at(2, 2, c) = f2s[c - 1];
    // Being below 0.01 in every column, this value makes the expected text omit the net row of
    // fragment 2.
    b.at(2, -1, c) = 0.009;
  }
  b.pair(1, 1) = 0.0123;
  b.pair(1, 2) = -12.345;
  b.pair(1, 3) = 0.0;
  const std::string expected =
      "  Alpha MO:       4       5       6\n"
      "              HOMO-1    HOMO    LUMO\n"
      " Energy(eV):  -12.35 -1234.5    0.50\n"
      "   Symmetry:    A1      B2      na   \n"
      "====================================\n"
      " FRAG#    1:   70.00   10.00    0.01\n"
      " Net pop.(%)   60.00   60.00   60.00\n"
      " s orbitals:   50.00   10.00    0.00\n"
      " p orbitals:   20.00    0.00    0.01\n"
      "------------------------------------\n"
      " FRAG#    2:   30.00   90.00  100.00\n"
      " s orbitals:   30.00   90.00  100.00\n"
      "------------------------------------\n"
      "OP( 1 &  2 )   0.012   -12.3   0.000\n";
  // Offset 3 starts the block at MO 4, so the alpha HOMO, 5, is the middle column.
  EXPECT_EQ(render(st, 1, 3, b), expected);

  // Hidden OP rows, no net rows, fragment 2 not selected, a block far from the frontier, beta.
  st.options.hide_overlap_populations = true;
  st.options.net_populations = false;
  // Fragment 2 keeps its total but loses its shell row and the separator after it.
  st.fragments.spdf_selection = {1, 0};
  const std::string beta =
      "   Beta MO:     105     106     107\n"
      " Energy(eV):  -12.35 -1234.5    0.50\n"
      "   Symmetry:    A1      B2      na   \n"
      "====================================\n"
      " FRAG#    1:   70.00   10.00    0.01\n"
      " s orbitals:   50.00   10.00    0.00\n"
      " p orbitals:   20.00    0.00    0.01\n"
      "------------------------------------\n"
      " FRAG#    2:   30.00   90.00  100.00\n";
  // Offset 104 starts at MO 105, which is LUMO+100 for 4 occupied beta orbitals; the line of
  // frontier labels is then absent.
  EXPECT_EQ(render(st, 2, 104, b), beta);
}

TEST(CompositionTable, SeparatorBeforeShellRowsOnlyWhenNeeded) {
  // Fragment 1 without significant shells, fragment 2 with: one separator before 2; atom labels.
  TableParts st = two_fragments();
  st.fragments.spdf = 1;
  st.fragments.mode = kModeAtoms;
  st.fragments.element_symbols = {"O ", "H "};
  CompositionBlock b;
  b.reset(2, 1, 1, 1);
  b.symmetry = {"A   "};
  // A part of 0.004 is too small for a shell row, so fragment 1 shows just its total and the
  // separator waits until fragment 2.
  b.at(1, 0, 1) = 0.004;
  b.at(1, 1, 1) = 0.004;
  b.at(2, 0, 1) = 99.996;
  b.at(2, 1, 1) = 99.996;
  const std::string expected =
      "  Alpha MO:       1\n"
      "                HOMO-4\n"
      " Energy(eV):    0.00\n"
      "   Symmetry:    A    \n"
      "====================\n"
      "ATOM#   1O :    0.00\n"
      "--------------------\n"
      "ATOM#   2H :  100.00\n"
      " s orbitals:  100.00\n"
      "--------------------\n";
  std::string text = render(st, 1, 0, b);
  // frontier labels are 8 characters each after 12 blanks
  EXPECT_EQ(text.substr(text.find('\n') + 1, 21), std::string(12, ' ') + "  HOMO-4\n");
  // The frontier line is checked above and left out here: the first 20 characters are the heading
  // with its newline, and the rest starts at the energy line.
  EXPECT_EQ(text.substr(0, 20) + text.substr(text.find(" Energy")),
            expected.substr(0, 20) + expected.substr(expected.find(" Energy")));
}

TEST(CompositionTable, HtmlRowListsTheLargestAosWithCoefficientSigns) {
  Calculation calc;
  Fragments fragments;
  calc.nbf = fragments.nf = 8;
  calc.nocc = {3, 3};
  fragments.ao_labels = {"1S(O1)      ", "2S(O1)      ", "2PX(O1)     ", "2PY(O1)     ",
                  "2PZ(O1)     ", "1S(H2)      ", "1S(H3)      ", "3S(O1)      "};
  CompositionBlock b;
  b.reset(8, 1, 1, 2);
  b.energies = {-10.5, 2.25};
  b.symmetry = {"A1  ", "B2  "};
  const double gross[] = {0.4, 30.0, -2.0, 0.0, 40.0, 20.0, 7.0, 5.6};
  for (int f = 1; f <= 8; ++f) b.at(f, 1, 1) = gross[f - 1];
  // The leading sign comes from the coefficient and not from the percentage: 2PX(O1) has 0.2 and
  // -2.0, shown as + before -2.0%. The order follows the size of the percentage regardless of its
  // sign, and 0.4 and 0.0 are not listed.
  const double coefficients[] = {0.1, -0.5, 0.2, 0.0, 0.6, 0.4, -0.3, 0.25};
  qt::TempDir dir;
  {
    TextWriter html("row.html");
    // Column 1 of the block is written for MO 3, which is the HOMO with 3 occupied.
    write_html_row(html, calc, fragments, 1, 3, b, 1, coefficients);
  }
  const std::string expected =
      " <tr><td align=\"right\">   3</td><td align=\"right\">     -10.500</td>"
      "<td align=\"center\">A<sub>1  </sub> </td><td>\n"
      " <b>HOMO</b> \n"
      "  +  40.0% <i>        2PZ(O1)     </i>\n"
      "  -  30.0% <i>        2S(O1)      </i>\n"
      "  +  20.0% <i>        1S(H2)      </i>\n"
      "  -   7.0% <i>        1S(H3)      </i>\n"
      "  +   5.6% <i>        3S(O1)      </i>\n"
      "  +  -2.0% <i>        2PX(O1)     </i>\n"
      " </td></tr>\n";
  EXPECT_EQ(qt::read_file("row.html"), expected);
}
