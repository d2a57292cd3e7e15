// Multi-center indices: the blocked values against plain loops over basis-function tuples, the
// master-mode reference pass, the report and console texts of each section, and the trace check
// on real converted outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bondorder/multicenter.hpp"
#include "conversion/converter_test_support.hpp"
#include "plain_products.hpp"
#include "test_support.hpp"

namespace qt = qorix::testing;
using namespace qorix;
using namespace qorix::bondorder;

namespace {

// The cyclic product summed over one basis function of each center of the tuple, with plain
// nested loops over the centers' basis functions.
double brute_tuple(const Matrix& ps, const std::vector<int>& owner, const std::vector<int>& tuple) {
  std::vector<std::vector<std::size_t>> members(tuple.size());
  for (std::size_t k = 0; k < tuple.size(); ++k)
    for (std::size_t i = 0; i < owner.size(); ++i)
      if (owner[i] == tuple[k]) members[k].push_back(i + 1);
  const std::size_t n = tuple.size();
  std::vector<std::size_t> pick(n, 0);
  for (const auto& m : members)
    if (m.empty()) return 0.0;
  double total = 0.0;
  while (true) {
    double product = 1.0;
    for (std::size_t k = 0; k < n; ++k)
      product *= ps(members[k][pick[k]], members[(k + 1) % n][pick[(k + 1) % n]]);
    total += product;
    std::size_t k = n;
    while (k > 0) {
      --k;
      if (++pick[k] < members[k].size()) break;
      pick[k] = 0;
      if (k == 0) return total;
    }
  }
}

template <class Visit>
void each_increasing(int nc, int order, const std::vector<int>& prefix, Visit visit) {
  if (static_cast<int>(prefix.size()) == order) {
    visit(prefix);
    return;
  }
  for (int c = prefix.empty() ? 1 : prefix.back() + 1; c <= nc; ++c) {
    auto longer = prefix;
    longer.push_back(c);
    each_increasing(nc, order, longer, visit);
  }
}

// Every element of the three-center array and every increasing tuple of orders 4 to 6 against
// the plain sums.
void expect_blocked_equals_brute(const Matrix& ps, const std::vector<int>& owner, int nc) {
  const CenterBlocks blocks(ps, owner, nc);
  double scale = 0.0;
  for (std::size_t j = 1; j <= owner.size(); ++j)
    for (std::size_t i = 1; i <= owner.size(); ++i) scale = std::max(scale, std::fabs(ps(i, j)));
  const double tolerance = 1e-11 * std::pow(std::max(scale, 1.0), 6) * owner.size();

  CenterTupleArray b3;
  ASSERT_TRUE(b3.allocate(nc, 3, std::size_t{1} << 30));
  three_center_indices(blocks, b3);
  for (int x = 1; x <= nc; ++x)
    for (int y = 1; y <= nc; ++y)
      for (int z = 1; z <= nc; ++z)
        ASSERT_NEAR(b3.at({x, y, z}), brute_tuple(ps, owner, {x, y, z}), tolerance)
            << x << " " << y << " " << z;

  for (int order = 4; order <= 6; ++order) {
    if (nc < order) continue;
    CenterTupleArray bn;
    ASSERT_TRUE(bn.allocate(nc, order, std::size_t{1} << 30));
    increasing_tuple_indices(blocks, bn);
    int compared = 0;
    each_increasing(nc, order, {}, [&](const std::vector<int>& t) {
      ++compared;
      ASSERT_NEAR(bn.at(t.data()), brute_tuple(ps, owner, t), tolerance) << "order " << order;
    });
    EXPECT_GT(compared, 0);
  }
}

Matrix random_matrix(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uni(-0.6, 0.6);
  Matrix m(n, n);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) m(i, j) = uni(rng);
  return m;
}

TEST(MultiCenterValues, ScatteredCentersWithAnEmptyOneMatchPlainSums) {
  // Centers own basis functions out of order, center 4 owns none: a (P*S) that is not symmetric.
  const std::vector<int> owner = {3, 1, 7, 2, 3, 5, 1, 6, 7, 2, 5, 3, 6, 1};
  expect_blocked_equals_brute(random_matrix(owner.size(), 11), owner, 7);
}

TEST(MultiCenterValues, ConvertedDivinylbenzeneMatchesPlainSums) {
  qt::TempDir dir;
  QORIX_CONVERT_FIXTURE("gaussian/g09-dvb_sp.out", 18);
  const auto calc = qt::read_calculation();
  int centers = 0;
  const auto owner = qt::read_owners(calc.nbf, centers);
  ASSERT_EQ(centers, 20);
  expect_blocked_equals_brute(qt::plain_product(qt::plain_density(calc, 1, 2.0), calc.overlap), owner,
                              centers);
}

TEST(MultiCenterValues, ReferencePassSumsEveryOrderingAndAgreesOnIncreasingTuples) {
  const std::vector<int> owner = {2, 1, 4, 3, 1, 2, 4, 3, 1, 5};
  const int nc = 5;
  Matrix ps = random_matrix(owner.size(), 5);
  ps(2, 3) = 0.0;  // a zero factor is skipped and changes nothing
  const CenterBlocks blocks(ps, owner, nc);
  for (int order : {4, 5}) {
    CenterTupleArray reference, blocked;
    ASSERT_TRUE(reference.allocate(nc, order, 1 << 20));
    ASSERT_TRUE(blocked.allocate(nc, order, 1 << 20));
    std::vector<std::size_t> seen;
    const double trace = reference_indices(ps, owner, reference, [&](std::size_t i) { seen.push_back(i); });
    EXPECT_EQ(seen.size(), owner.size());
    increasing_tuple_indices(blocks, blocked);
    // The trace is the sum over every ordered tuple, repeated centers included.
    std::vector<int> t(static_cast<std::size_t>(order), 1);
    double total = 0.0;
    while (true) {
      total += brute_tuple(ps, owner, t);
      std::size_t k = 0;
      while (k < t.size() && ++t[k] > nc) t[k++] = 1;
      if (k == t.size()) break;
    }
    EXPECT_NEAR(trace, total, 1e-12);
    each_increasing(nc, order, {}, [&](const std::vector<int>& tuple) {
      EXPECT_NEAR(reference.at(tuple.data()), brute_tuple(ps, owner, tuple), 1e-12);
      EXPECT_NEAR(blocked.at(tuple.data()), reference.at(tuple.data()), 1e-12);
    });
  }
}

TEST(MultiCenterArray, ByteCountsThatCannotBeFormedOrHeldAreRefused) {
  std::size_t bytes = 0;
  // Three centers: every ordered triple; from four on the increasing tuples alone, C(NC, n).
  ASSERT_TRUE(center_array_bytes(300, 3, bytes));
  EXPECT_EQ(bytes, std::size_t{27000000} * 8);
  ASSERT_TRUE(center_array_bytes(300, 6, bytes));
  EXPECT_EQ(bytes, std::size_t{962822846700} * 8);
  ASSERT_TRUE(center_array_bytes(168, 4, bytes));
  EXPECT_EQ(bytes, std::size_t{32018910} * 8);
  ASSERT_TRUE(center_array_bytes(5, 6, bytes));
  EXPECT_EQ(bytes, 0u);
  EXPECT_FALSE(center_array_bytes(100000, 6, bytes));  // 10^30 values: beyond 64 bits
  CenterTupleArray array;
  EXPECT_FALSE(array.allocate(300, 6, std::size_t{1} << 40));
  EXPECT_FALSE(array.allocate(100000, 6, ~std::size_t{0}));
  EXPECT_FALSE(array.allocate(4, 3, 511));
  EXPECT_TRUE(array.allocate(4, 3, 512));
}

// One call of MULTIC with its console and report written to files, read back as lines.
struct Written {
  std::vector<std::string> console, report;
};

Written run_multic(MulticenterCall call) {
  {
    TextWriter console("console.txt"), report("report.txt");
    MULTIC(call, console, report);
  }
  return {qt::read_lines("console.txt"), qt::read_lines("report.txt")};
}

// One basis function per center: the index of a tuple is the product of its (P*S) elements.
struct SmallSystem {
  std::vector<int> owner;
  Matrix ps;
  std::vector<std::string> labels;
  MulticenterCall call(int order, int spin, int electrons) const {
    MulticenterCall c;
    c.highest_order = order;
    c.spin = spin;
    c.centers = *std::max_element(owner.begin(), owner.end());
    c.electrons = electrons;
    c.owner = &owner;
    c.ps = &ps;
    c.labels = &labels;
    return c;
  }
};

SmallSystem one_per_center(int nc) {
  SmallSystem s;
  for (int c = 1; c <= nc; ++c) s.owner.push_back(c);
  s.ps = Matrix::identity(static_cast<std::size_t>(nc));
  s.labels.assign(static_cast<std::size_t>(nc), "  ");
  return s;
}

TEST(MultiCenterReport, ThreeCenterGroupMarksTheLargestOrderingsAndChecksTheTrace) {
  qt::TempDir dir;
  SmallSystem s = one_per_center(3);
  s.labels = {"C", "H", "O"};
  // (1,2,3) and its rotations: 0.5^3 = 0.125 exactly, so all three carry the mark; (1,3,2) and
  // its rotations: 0.3^3 = 0.027.
  s.ps(1, 2) = s.ps(2, 3) = s.ps(3, 1) = 0.5;
  s.ps(1, 3) = s.ps(3, 2) = s.ps(2, 1) = 0.3;
  double trace = 0.0;  // trace of (P*S)^3 written out
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) trace += s.ps(i, j) * s.ps(j, k) * s.ps(k, i);
  ASSERT_NEAR(trace / 4.0, 1.539, 1e-12);
  const auto out = run_multic(s.call(3, 0, 1));  // 2 electrons: 1.539 is off by more than 0.1

  const std::vector<std::string> report = {
      "",
      "   A     B     C    3-center bond orders with B(ABC) > 0.02",
      " ----- ----- -----  ---------------------------------------",
      "   1C    2H    3O    0.125 largest B",
      "   1C    3O    2H    0.027",
      "   2H    1C    3O    0.027",
      "   2H    3O    1C    0.125 largest B",
      "   3O    1C    2H    0.125 largest B",
      "   3O    2H    1C    0.027           Average=  0.076",
      "",
      " Sum of (P*S)(P*S)(P*S)/4 :      1.5390 [FAIL]",
  };
  EXPECT_EQ(out.report, report);
  const std::vector<std::string> console = {
      "",
      " Performing the analysis of 3-center interactions... Done.",
      " The largest B(ABC) is  0.125",
  };
  EXPECT_EQ(out.console, console);
}

TEST(MultiCenterReport, EveryOrderingEqualToTheLargestToTheLastBitIsMarked) {
  // One basis function per center: an ordering of the cycle with (P*S) elements a, a, c is a
  // product of three factors, formed as one pair and then the third. Whatever the order of the
  // factors, two rotations pair a with c and one pairs a with a, and the two ways round may differ
  // in the last bit.
  const auto a_then_c = [](double a, double c) { return a * (a * c); };
  const auto c_then_a = [](double a, double c) { return c * (a * a); };
  ASSERT_GT(a_then_c(0.45, 0.6), c_then_a(0.45, 0.6));
  ASSERT_LT(a_then_c(0.4, 0.6), c_then_a(0.4, 0.6));
  struct Edge {
    std::size_t row, col;
    double value;
  };
  struct Case {
    const char* what;
    int centers;
    std::vector<Edge> edges;  // off-diagonal (P*S) elements, all others 0
    int marks;                // rows carrying " largest B"
    std::string largest;      // the console value
  };
  const std::vector<Case> cases = {
      {"two rotations bit-equal above the third", 3, {{1, 2, 0.45}, {2, 3, 0.45}, {3, 1, 0.6}}, 2, "0.122"},
      {"one rotation alone the largest", 3, {{1, 2, 0.4}, {2, 3, 0.4}, {3, 1, 0.6}}, 1, "0.096"},
      // The cycles 1-2-3 and 1-2-4 share the edge 1-2: two triples, six rows of exactly 0.125.
      {"two triples equal", 4, {{1, 2, 0.5}, {2, 3, 0.5}, {3, 1, 0.5}, {2, 4, 0.5}, {4, 1, 0.5}}, 6, "0.125"},
      // 1-2-3 holds 0.125 one way round and -0.125 the other, average 0: not listed, so the
      // listed triple 2-3-4 (0.5 0.4 0.4 = 0.08) carries no mark.
      {"largest in a triple not listed", 4,
       {{1, 2, 0.5}, {2, 3, 0.5}, {3, 1, 0.5}, {1, 3, -0.5}, {3, 2, 0.5}, {2, 1, 0.5}, {3, 4, 0.4}, {4, 2, 0.4}},
       0, "0.125"},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    SmallSystem s = one_per_center(c.centers);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(c.centers); ++k) s.ps(k, k) = 0.0;
    for (const Edge& e : c.edges) s.ps(e.row, e.col) = e.value;
    const auto out = run_multic(s.call(3, 0, 0));
    int marks = 0, rows = 0;
    for (const auto& line : out.report) {
      if (line.size() < 26 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;  // rows only
      ++rows;
      if (line.compare(26, 10, " largest B") != 0) continue;
      ++marks;
      EXPECT_EQ(line.substr(19, 7), "  " + c.largest) << c.what << ": " << line;
    }
    EXPECT_GT(rows, 0) << c.what;
    EXPECT_EQ(marks, c.marks) << c.what;
    ASSERT_FALSE(out.console.empty()) << c.what;
    EXPECT_EQ(out.console.back(), " The largest B(ABC) is  " + c.largest) << c.what;
  }
}

TEST(MultiCenterReport, StrongCountsAndSpinWordingOnTheConsole) {
  struct Case {
    int spin;
    double bond;  // (P*S) element of every ordered pair: each triple is bond^3
    std::vector<std::string> console;
  };
  const std::vector<Case> cases = {
      // Four centers, four triples of 0.125 each: strong.
      {0, 0.5, {"", " Performing the analysis of 3-center interactions... Done.",
                " There are   4 strong 3-center interactions.", " The largest B(ABC) is  0.125"}},
      {1, 0.5, {"", " Performing the analysis of 3-center interactions... Done.",
                " There are   4 strong 3-center interactions in alpha-spin MOs.",
                " The largest B(ABC,alpha-spin) is  0.125"}},
      // Beta spin: no progress lines, the summary in beta wording.
      {2, 0.5, {" There are   4 strong 3-center interactions in beta-spin MOs.",
                " The largest B(ABC,beta-spin)  is  0.125"}},
      // 0.3^3 = 0.027: listed, not strong.
      {2, 0.3, {" The largest B(ABC,beta-spin)  is  0.027"}},
      // 0.2^3 = 0.008: nothing listed.
      {1, 0.2, {"", " Performing the analysis of 3-center interactions... Done.",
                " all B(ABC) < 0.02; no 3-center interactions in alpha-spin MOs."}},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    SmallSystem s = one_per_center(4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        if (i != j) s.ps(i, j) = c.bond;
    const auto out = run_multic(s.call(3, c.spin, 0));
    EXPECT_EQ(out.console, c.console) << c.spin << " " << c.bond;
  }
}

TEST(MultiCenterReport, OneStrongTripleUsesTheSingularSentence) {
  qt::TempDir dir;
  SmallSystem s = one_per_center(3);
  s.ps(1, 2) = s.ps(2, 3) = s.ps(3, 1) = 0.6;  // 0.216 and 0: average 0.108
  const auto out = run_multic(s.call(3, 0, 0));
  ASSERT_EQ(out.console.size(), 4u);
  EXPECT_EQ(out.console[2], " There is one strong 3-center interaction.");
  EXPECT_EQ(out.console[3], " The largest B(ABC) is  0.216");
}

TEST(MultiCenterReport, ListingThresholdsActAsSinglePrecisionConstants) {
  struct Case {
    int order;
    double value;  // the index of the tuple 1..order, all other tuples 0
    bool listed;
  };
  const std::vector<Case> cases = {
      {4, static_cast<double>(0.01f), false}, {4, 0.01, true},
      {5, static_cast<double>(0.01f), false}, {5, 0.01, true},
      {6, 0.001, false}, {6, static_cast<double>(0.001f) * (1 + 1e-15), true},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    SmallSystem s = one_per_center(c.order);
    // The cycle 1 -> 2 -> ... -> order -> 1 carries the value; no other cycle exists.
    for (int k = 1; k < c.order; ++k) s.ps(static_cast<std::size_t>(k), static_cast<std::size_t>(k + 1)) = 1.0;
    s.ps(static_cast<std::size_t>(c.order), 1) = c.value;
    for (int k = 1; k <= c.order; ++k) s.ps(static_cast<std::size_t>(k), static_cast<std::size_t>(k)) = 0.0;
    const auto out = run_multic(s.call(c.order, 0, 0));
    const std::string letters = std::string("ABCDEF").substr(0, static_cast<std::size_t>(c.order));
    bool row = false, notice = false;
    for (const auto& line : out.report) {
      if (line.find(" B(" + letters + ")=") != std::string::npos) row = true;
      if (line.find("all B(" + letters + ") <") != std::string::npos) notice = true;
    }
    EXPECT_EQ(row, c.listed) << c.order << " " << c.value;
    EXPECT_EQ(notice, !c.listed) << c.order << " " << c.value;
  }
}

TEST(MultiCenterReport, FourToSixCenterTablesAndTheirLargestLines) {
  qt::TempDir dir;
  SmallSystem s = one_per_center(6);
  s.labels = {"C", "C", "N", "O", "H", "H"};
  for (int k = 1; k <= 6; ++k) s.ps(static_cast<std::size_t>(k), static_cast<std::size_t>(k)) = 0.0;
  // The ring 1-2-3-4-5-6: four- to six-center cycles along it.
  for (int k = 1; k <= 6; ++k) s.ps(static_cast<std::size_t>(k), static_cast<std::size_t>(k % 6 + 1)) = 0.6;
  s.ps(4, 1) = 0.6;  // closes 1-2-3-4
  s.ps(5, 1) = 0.6;  // closes 1-2-3-4-5
  const auto out = run_multic(s.call(6, 1, 0));
  auto has = [&](const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(has(out.report, "   1C    2C    3N    4O   B(ABCD)=  0.130"));
  EXPECT_TRUE(has(out.report, "   1C    2C    3N    4O    5H   B(ABCDE)=  0.078"));
  EXPECT_TRUE(has(out.report, "   1C    2C    3N    4O    5H    6H   B(ABCDEF)=  0.047"));
  EXPECT_TRUE(has(out.report, " The analysis of the 6-center orbital interactions:"));
  EXPECT_TRUE(has(out.console, " The largest B(ABCD,alpha-spin) is  0.130"));
  EXPECT_TRUE(has(out.console, " The largest B(ABCDE,alpha-spin) is  0.078"));
  EXPECT_TRUE(has(out.console, " The largest B(ABCDEF,alpha-spin) is  0.047"));
  EXPECT_TRUE(has(out.console, " Performing the analysis of 6-center interactions..."));
  EXPECT_TRUE(has(out.console, " all B(ABC) < 0.02; no 3-center interactions in alpha-spin MOs."));
}

TEST(MultiCenterReport, SectionsAreGatedByOrderAndCenterCount) {
  qt::TempDir dir;
  SmallSystem two = one_per_center(2);
  auto out = run_multic(two.call(6, 0, 0));
  EXPECT_TRUE(out.console.empty());
  EXPECT_TRUE(out.report.empty());

  SmallSystem three = one_per_center(3);
  out = run_multic(three.call(4, 0, 0));  // order 4 with three centers: the three-center section only
  for (const auto& line : out.report) EXPECT_EQ(line.find("4-CENTER"), std::string::npos);
  EXPECT_EQ(out.report.back().substr(0, 27), " Sum of (P*S)(P*S)(P*S)/4 :");
}

TEST(MultiCenterReport, AnArrayTooLargeSkipsItsSectionWithTheMemoryLines) {
  qt::TempDir dir;
  SmallSystem s = one_per_center(30);
  MulticenterCall call = s.call(4, 1, 0);
  // The 3-center array holds every ordered triple, 30^3 values = 216000 bytes; the 4-center one
  // the increasing quadruples alone, C(30, 4) = 27405 values = 219240 bytes.
  call.memory_limit = 217000;
  auto out = run_multic(call);
  const std::string skip4 = " The 4-center bond order calculation is skipped because the program";
  const std::string nomem = " cound not allocate enough memory for the calculation.";
  ASSERT_GE(out.report.size(), 3u);
  EXPECT_EQ(out.report[out.report.size() - 3], "");
  EXPECT_EQ(out.report[out.report.size() - 2], skip4);
  EXPECT_EQ(out.report.back(), nomem);
  EXPECT_EQ(out.console[out.console.size() - 2], skip4);
  EXPECT_EQ(out.console.back(), nomem);

  call.memory_limit = 100;  // neither fits: 3-center report first, then the console
  out = run_multic(call);
  const std::vector<std::string> report = {
      "", " The 3-center bond order calculation is skipped because the program", nomem, "", skip4, nomem};
  EXPECT_EQ(out.report, report);
  const std::vector<std::string> console = {report[1], nomem, skip4, nomem};
  EXPECT_EQ(out.console, console);

  call.spin = 2;  // the beta call stays silent about memory
  out = run_multic(call);
  EXPECT_TRUE(out.console.empty());
  EXPECT_TRUE(out.report.empty());
}

TEST(MultiCenterReport, MasterModeReferencePassDotsTimeStampsAndTraces) {
  struct Case {
    std::size_t nbf;
    std::vector<std::string> dots;  // the console lines of the reference pass
  };
  const std::vector<Case> cases = {
      {95, {" . . . . . . . . . Done."}},
      {100, {" . . . . . . . . .  100", " Done."}},
  };
  for (const Case& c : cases) {
    qt::TempDir dir;
    SmallSystem s;
    for (std::size_t i = 0; i < c.nbf; ++i) s.owner.push_back(static_cast<int>(i % 4) + 1);
    s.ps = Matrix::identity(c.nbf);  // an idempotent (P*S) with one electron per basis function
    s.labels.assign(4, "  ");
    MulticenterCall call = s.call(4, 0, static_cast<int>(c.nbf) / 2);
    call.master = true;
    const auto out = run_multic(call);
    auto at = std::find(out.console.begin(), out.console.end(),
                        " Performing the analysis of 4-center interactions...");
    ASSERT_NE(at, out.console.end());
    const std::vector<std::string> dots(at + 1, at + 1 + static_cast<long>(c.dots.size()));
    EXPECT_EQ(dots, c.dots);
    int started = 0, finished = 0;
    std::vector<std::string> traces;
    for (const auto& line : out.report) {
      if (line.rfind(" Started at ", 0) == 0) ++started;
      if (line.rfind(" Finished at ", 0) == 0) ++finished;
      if (line.rfind(" Sum of", 0) == 0) traces.push_back(line);
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 3);  // the 3-center section, the reference pass and the 4-center section
    // trace((P*S)^n) = NBF for the unit matrix.
    const std::string n3 = fmt::F(static_cast<double>(c.nbf) / 4.0, 12, 4);
    const std::string n4 = fmt::F(static_cast<double>(c.nbf) / 8.0, 12, 4);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0], " Sum of (P*S)(P*S)(P*S)/4 :" + n3 + " [FAIL]");
    EXPECT_EQ(traces[1], " Sum of (P*S)^4 /8  :" + n4);
  }
}

TEST(MultiCenterFixtures, TraceCheckPassesOnEveryConvertedOutput) {
  const std::pair<const char*, int> fixtures[] = {
      {"gaussian/g09-dvb_sp.out", 18},      {"gaussian/g09-dvb_un_sp.log", 18},
      {"gaussian/g09-Mo4OCl4-sp.log", 18},  {"gaussian/g03-BH3CO-sp.log", 18},
      {"gamess/gamess2017-dvb_sp.out", 17}, {"gamess/gamess2017-dvb_un_sp.out", 17},
      {"gamess/gamess2017-MoOCl4-sp.out", 17},
  };
  for (const auto& [fixture, package] : fixtures) {
    qt::TempDir dir;
    QORIX_CONVERT_FIXTURE(fixture, package);
    const auto calc = qt::read_calculation();
    int centers = 0;
    const auto owner = qt::read_owners(calc.nbf, centers);
    ASSERT_GT(centers, 2) << fixture;
    const std::vector<std::string> labels(static_cast<std::size_t>(centers), "  ");
    const bool closed = qt::closed_shell(calc);
    for (int spin : closed ? std::vector<int>{0} : std::vector<int>{1, 2}) {
      const Matrix ps =
          qt::plain_product(qt::plain_density(calc, spin == 0 ? 1 : spin, closed ? 2.0 : 1.0), calc.overlap);
      MulticenterCall call;
      call.highest_order = 3;
      call.spin = spin;
      call.centers = centers;
      call.electrons = calc.electrons[spin == 2 ? 1 : 0];
      call.owner = &owner;
      call.ps = &ps;
      call.labels = &labels;
      const auto out = run_multic(call);
      ASSERT_FALSE(out.report.empty());
      const std::string& trace = out.report.back();
      EXPECT_EQ(trace.substr(trace.size() - 5), " [OK]") << fixture << ": " << trace;
      // The value printed is the electron count of the density.
      const double expected = spin == 0 ? 2.0 * call.electrons : call.electrons;
      EXPECT_NEAR(std::stod(trace.substr(27, 12)), expected, 2e-3) << fixture;
    }
  }
}

}  // namespace
