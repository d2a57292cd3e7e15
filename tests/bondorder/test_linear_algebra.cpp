// The sorting routines of Qorix-L.
#include <gtest/gtest.h>

#include <vector>

#include "bondorder/linear_algebra.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;

namespace {

// Runs the given writing code on a TextWriter and returns the text it left in the file. The inner
// block ends the writer's life before read_file opens the same name, so the read sees the finished
// output.
std::string report_of(const std::function<void(TextWriter&)>& write) {
  qorix::testing::TempDir dir;
  {
    TextWriter out("report.txt");
    write(out);
  }
  return qorix::testing::read_file("report.txt");
}

}  // namespace

TEST(Sort, AscendingWithEqualValuesInOrder) {
  std::vector<double> x{3, 1, 2, 1};
  SORT(x);
  EXPECT_EQ(x, (std::vector<double>{1, 1, 2, 3}));
  std::vector<double> empty;
  SORT(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(Sorts, ReportsTheSixLowestAscending) {
  const std::string head =
      "\n The lowest eigenvalues of the overlap matrix:\n ---------------------------------------------\n";
  // With fewer than six values the list is only as long as the input: four values give four lines
  // and the closing blank line.
  EXPECT_EQ(report_of([](TextWriter& out) { SORTS(out, std::vector<double>{4, 3, 2, 1}); }),
            head + "  1\n  2\n  3\n  4\n\n");
  std::vector<double> many(100);
  // The values run 100, 99, ... 1, so the six lowest come last and each of them has to displace an
  // earlier entry.
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = 100.0 - static_cast<double>(k);
  EXPECT_EQ(report_of([&](TextWriter& out) { SORTS(out, many); }),
            head + "  1\n  2\n  3\n  4\n  5\n  6\n\n");
  // A value equal to the current sixth lowest does not displace it (the list stays as it is).
  std::vector<double> ties{1, 2, 3, 4, 5, 6, 6, 0.5};
  EXPECT_EQ(report_of([&](TextWriter& out) { SORTS(out, ties); }),
            head + "  0.5\n  1\n  2\n  3\n  4\n  5\n\n");
}
