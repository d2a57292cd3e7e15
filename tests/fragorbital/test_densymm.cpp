// Qorix-FO's classing of MOs without symmetry labels by the products of their densities.
#include <gtest/gtest.h>

#include "common/density_classes_test_support.hpp"
#include "fragorbital/densymm.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

qt::DensityClassResult classify_fragment_orbital(TextWriter& console, TextWriter& report, int spin,
                                                 const Matrix& mos) {
  SymmetryTypes types;
  DENSYMM(console, report, spin, types, mos, mos.cols());
  return {types.index, types.labels};
}

}  // namespace

TEST(DensymmFragmentOrbital, ClassesByDensityProductsWithTheirTextsAndLabels) {
  const std::vector<qt::DensityClassCase> cases = {
      {"two classes", 2,
       qt::mos_from(4, {{1, 0.5, 0, 0}, {0, 0, 1, 0.2}, {0.3, -1, 0, 0}, {0, 0, 0.5, 1}}),
       {2, 1, 2, 1, 2}, {{1, 2}, {1, 4}}, {{1, 3}, {2, 4}}},
      // A measure of 4e-10 stays below this program's 1e-9: MO 2 opens a class of its own, and
      // the last MO, claimed by none, keeps 0. No pair joined: the smallest keeps its start 1.
      {"small measure apart", 1, qt::mos_from(3, {{1, 0, 0}, {4e-10, 0, 1}, {0, 1, 0}}),
       {2, 1, 2, 0}, {{1, 2}, {1, 3}, {2, 3}}, {}},
  };
  // One label per class.
  qt::expect_density_classes(cases, "\n Trying to identify orbital symmetry...\n", 0,
                             classify_fragment_orbital);
}

TEST(DensymmFragmentOrbital, TheReportShowsTheClassCountBeforeTheMeasures) {
  qt::TempDir dir;
  SymmetryTypes types;
  {
    TextWriter console("console.txt"), report("report.txt");
    DENSYMM(console, report, 1, types, qt::mos_from(2, {{1, 0}, {0, 1}}), 2);
  }
  // An empty line, then the count as a free-format number.
  EXPECT_EQ(qt::read_file("report.txt").rfind("\n  1\n D*D max=", 0), 0u);
}

TEST(DensymmFragmentOrbital, ATwentyFirstClassStopsWithCode210) {
  qt::expect_code_210_from_the_21st_class(classify_fragment_orbital);
}
