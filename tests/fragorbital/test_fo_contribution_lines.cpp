// The contribution part of the MO lines: dominant FOs with their frontier labels.
#include <gtest/gtest.h>

#include "fo_test_support.hpp"
#include "fragorbital/fo_contribution_lines.hpp"

using namespace qorix;
using namespace qorix::fragorbital;
namespace qt = qorix::testing;

namespace {

// Fragment 1: FOs 1..5, two occupied; fragment 2: FOs 6..10, three occupied.
FoTable two_fragments() {
  static const int basis[] = {5, 5};
  static const int occupied[] = {2, 3};
  return FoTable(basis, occupied);
}

DominantFos list_of(std::array<double, 8> values, std::array<int, 8> fos) {
  DominantFos list;
  list.value = values;
  list.fo = fos;
  return list;
}

}  // namespace

TEST(ContributionLines, FrontierLabels) {
  const FoTable fos = two_fragments();
  struct Case {
    int fo;
    std::string label;
  };
  for (const Case& c : std::vector<Case>{{2, "%H-0"}, {1, "%H-1"}, {3, "%L+0"}, {5, "%L+2"},
                                         {8, "%H-0"}, {6, "%H-2"}, {10, "%L+1"}})
    EXPECT_EQ(fos.frontier_label(c.fo), c.label) << c.fo;
}

TEST(ContributionLines, GeneralFormFourEntriesPerLine) {
  qt::TempDir dir;
  const FoTable fos = two_fragments();
  const std::string continuation(27, ' ');
  struct Case {
    DominantFos list;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Seven entries above 0.1 %: four on the MO line, three after the break; 0.05 % omitted.
      {list_of({0.05, 0.2, 0.3, 1, 2, 3, 40, 50}, {10, 9, 8, 7, 6, 3, 2, 1}),
       "50.0%H-1(1) 40.0%H-0(1) 3.0%L+0(1) 2.0%H-2(2) \n" + continuation +
           "1.0%H-1(2) 0.3%H-0(2) 0.2%L+0(2) "},
      // Exactly five: the fifth alone on the continuation line.
      {list_of({0, 0, 0, 1, 2, 3, 40, 50}, {10, 9, 8, 7, 6, 3, 2, 1}),
       "50.0%H-1(1) 40.0%H-0(1) 3.0%L+0(1) 2.0%H-2(2) \n" + continuation + "1.0%H-1(2) "},
      // Four: no continuation line; a negative share keeps its sign.
      {list_of({0, 0, 0, 0.1, 2, -3, 40, 50}, {10, 9, 8, 7, 6, 3, 2, 1}),
       "50.0%H-1(1) 40.0%H-0(1) -3.0%L+0(1) 2.0%H-2(2) "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qt::written_text([&](TextWriter& out) { PRINTFO(out, fos, c.list, 0.1f); }), c.expected);

  static const int basis[] = {4};
  static const int occupied[] = {2};
  const FoTable one(basis, occupied);
  const DominantFos list = list_of({0, 0, 0, 0, 0.5, 1.5, 20, 78}, {0, 0, 0, 0, 4, 3, 1, 2});
  EXPECT_EQ(qt::written_text([&](TextWriter& out) { PRINTFO(out, one, list, 1.0f); }),
            "78.0%H-0 20.0%H-1 1.5%L+0 ");
}

TEST(ContributionLines, TwoFragmentFormWithOverlapsAndOverlapPopulations) {
  qt::TempDir dir;
  const FoTable fos = two_fragments();
  const int mo = 4;
  Matrix lcfo(10, 10), overlap = Matrix::identity(10);
  lcfo(1, mo) = 0.7;
  lcfo(3, mo) = 0.1;
  lcfo(6, mo) = 0.5;
  lcfo(7, mo) = -0.2;
  auto set = [&](int a, int b, double v) { overlap(a, b) = overlap(b, a) = v; };
  set(6, 1, 0.123);
  set(6, 3, -0.3);
  set(7, 1, 0.2);
  set(7, 3, 0.25);

  // Only fragment 2 above 1 %: its group alone on the MO line, no lists.
  const DominantFos only_second = list_of({0, 0, 0, 0, 0.5, 0.9, 15, 80}, {0, 0, 0, 0, 1, 2, 9, 8});
  EXPECT_EQ(qt::written_text([&](TextWriter& out) { PRINTFO2(out, mo, fos, only_second, lcfo, overlap); }),
            " Fr 2: 80.0%H-0 15.0%L+0 ");

  // Both fragments: fragment 1's group ends the MO line; each FO of fragment 2 lists S(ab) and
  // OP = 2 c(ai) c(bi) S(ab) with the listed FOs of fragment 1 (FO 1 of the molecule included).
  const DominantFos both = list_of({0, 0, 0, 0.5, 2, 5, 30, 60}, {0, 0, 0, 2, 3, 7, 6, 1});
  EXPECT_EQ(qt::written_text([&](TextWriter& out) { PRINTFO2(out, mo, fos, both, lcfo, overlap); }),
            " Fr 1: 60.0%H-1 2.0%L+0 \n"
            " Fr 2: 30.0%H-2 S(0.123 -0.300 ) OP(0.09 -0.03 )\n"
            "       5.0%H-1 S(0.200 0.250 ) OP(-0.06 -0.01 )\n"
            "       ");

  const DominantFos none = list_of({0, 0, 0, 0, 0, 0, 0.5, 1.0}, {0, 0, 0, 0, 0, 0, 2, 1});
  EXPECT_EQ(qt::written_text([&](TextWriter& out) { PRINTFO2(out, mo, fos, none, lcfo, overlap); }), "");
}
