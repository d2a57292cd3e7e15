// ADDBO against the plain double loop over basis-function pairs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bondorder/two_center.hpp"

using namespace qorix;
using namespace qorix::bondorder;

TEST(Addbo, BlocksOfColumnsSumAsThePlainPairLoop) {
  // 150 basis functions over several column blocks; owners scattered, center 5 owns none.
  const std::size_t n = 150, count = 6;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  std::uniform_int_distribution<int> center(1, 4);
  std::vector<int> owner(n);
  for (std::size_t i = 0; i < n; ++i) owner[i] = i % 37 == 0 ? 6 : center(rng);
  Matrix x(n, n);
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t i = 1; i <= n; ++i) x(i, j) = uni(rng);
  Matrix b(3, 3, 9.0);  // another shape and stale values: both replaced
  ADDBO(owner, count, x, b);
  ASSERT_EQ(b.rows(), count);
  ASSERT_EQ(b.cols(), count);
  std::vector<double> plain(count * count, 0.0);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= n; ++j)
      plain[static_cast<std::size_t>(owner[j - 1] - 1) * count + static_cast<std::size_t>(owner[i - 1] - 1)] +=
          x(i, j) * x(j, i);
  for (std::size_t a = 1; a <= count; ++a)
    for (std::size_t c = 1; c <= count; ++c) {
      EXPECT_NEAR(b(a, c), plain[(c - 1) * count + a - 1], 1e-11) << a << " " << c;
      EXPECT_NEAR(b(a, c), b(c, a), 1e-11);
    }
  for (std::size_t a = 1; a <= count; ++a) EXPECT_EQ(b(5, a), 0.0);
}
