// The population schemes on small cases written out by hand or by the plain double sums.
#include <gtest/gtest.h>

#include <cmath>

#include "composition/populations.hpp"

using namespace qorix;
using namespace qorix::composition;

namespace {

// What the kernel reads: the method, the fragments and the overlap matrix.
struct KernelInputs {
  int method = kZdo;
  Fragments fragments;
  Matrix overlap;
  int pair_number(int a, int b) const { return fragments.pair_number(a, b); }
};

KernelInputs small_state(int method, std::vector<int> owner, const std::vector<double>& upper) {
  KernelInputs st;
  st.method = method;
  Fragments& fragments = st.fragments;
  fragments.owner = std::move(owner);
  fragments.angular.assign(fragments.owner.size(), 0);
  fragments.nf = *std::max_element(fragments.owner.begin(), fragments.owner.end());
  fragments.pair_count = fragments.nf * (fragments.nf - 1) / 2;
  fragments.overlap_populations = method == kMpa && fragments.nf <= kMaxSmallFragments;
  const auto n = fragments.owner.size();
  st.overlap = Matrix::identity(n);
  std::size_t k = 0;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = i + 1; j <= n; ++j) st.overlap(i, j) = st.overlap(j, i) = upper[k++];
  return st;
}

}  // namespace

TEST(Populations, TwoFunctionsByHand) {
  // c = (0.6, 0.8), S12 = 0.5: the MO's norm is 0.36 + 0.64 + 2 * 0.24 = 1.48.
  const double c[] = {0.6, 0.8};
  KernelInputs mpa = small_state(kMpa, {1, 2}, {0.5});
  PopulationKernel k1(mpa.method, mpa.fragments, mpa.overlap, true);
  k1.analyse(c, 1);
  EXPECT_NEAR(k1.term(0, 0), 0.36 + 0.24, 1e-15);
  EXPECT_NEAR(k1.term(1, 0), 0.64 + 0.24, 1e-15);
  EXPECT_NEAR(k1.net(1, 0), 0.36, 1e-15);
  EXPECT_NEAR(k1.net(2, 0), 0.64, 1e-15);
  EXPECT_NEAR(k1.pair(1, 0), 0.48, 1e-15);

  // MMPA splits the cross term 0.48 in the ratio 0.36 : 0.64.
  KernelInputs mmpa = small_state(kMmpa, {1, 2}, {0.5});
  PopulationKernel k2(mmpa.method, mmpa.fragments, mmpa.overlap, false);
  k2.analyse(c, 1);
  EXPECT_NEAR(k2.term(0, 0), 0.36 + 0.48 * 0.36, 1e-15);
  EXPECT_NEAR(k2.term(1, 0), 0.64 + 0.48 * 0.64, 1e-15);
  EXPECT_NEAR(k2.net(1, 0), 0.36, 1e-15);

  // A zero coefficient contributes nothing, not even through its overlap.
  const double z[] = {0.0, 0.8};
  k2.analyse(z, 1);
  EXPECT_EQ(k2.term(0, 0), 0.0);
  EXPECT_NEAR(k2.term(1, 0), 0.64, 1e-15);
  k1.analyse(z, 1);
  EXPECT_EQ(k1.term(0, 0), 0.0);
  EXPECT_NEAR(k1.term(1, 0), 0.64, 1e-15);

  KernelInputs scpa = small_state(kScpa, {1, 2}, {0.5});
  PopulationKernel k3(scpa.method, scpa.fragments, scpa.overlap, false);
  k3.analyse(c, 1);
  EXPECT_NEAR(k3.term(0, 0), 0.36, 1e-15);
  EXPECT_NEAR(k3.square_sum(0), 1.0, 1e-15);
}

TEST(Populations, MullikenMatchesThePlainSumsForScatteredFragments) {
  // Five functions, fragments {1, 4}, {2, 5}, {3}: fragment runs are not contiguous.
  const std::vector<int> owner = {1, 2, 3, 1, 2};
  const std::vector<double> upper = {0.3, -0.1, 0.2, 0.05, 0.4, 0.0, -0.25, 0.15, 0.1, 0.35};
  const std::vector<double> c = {0.5, -0.2, 0.7, 0.1, -0.4,   // MO 1
                                 0.0, 0.9, -0.3, 0.2, 0.6};  // MO 2
  for (const bool with_pairs : {true, false}) {
    KernelInputs st = small_state(kMpa, owner, upper);
    if (!with_pairs) st.fragments.overlap_populations = false;
    PopulationKernel kernel(st.method, st.fragments, st.overlap, true);
    kernel.analyse(c.data(), 2);
    for (int k = 0; k < 2; ++k) {
      const double* ck = c.data() + 5 * k;
      std::vector<double> gross(4, 0.0), net(4, 0.0), op(4, 0.0);
      for (int i = 1; i <= 5; ++i) {
        double term = ck[i - 1] * ck[i - 1];
        const int fi = owner[static_cast<std::size_t>(i - 1)];
        net[static_cast<std::size_t>(fi)] += term;
        for (int j = 1; j <= 5; ++j) {
          if (j == i) continue;
          const double q = ck[i - 1] * ck[j - 1] * st.overlap(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
          term += q;
          const int fj = owner[static_cast<std::size_t>(j - 1)];
          if (fj == fi) net[static_cast<std::size_t>(fi)] += q;
          else op[static_cast<std::size_t>(st.pair_number(fi, fj))] += q;
        }
        EXPECT_NEAR(kernel.term(i - 1, k), term, 1e-14) << "function " << i << " MO " << k + 1;
      }
      for (int f = 1; f <= 3; ++f) EXPECT_NEAR(kernel.net(f, k), net[static_cast<std::size_t>(f)], 1e-14);
      if (with_pairs) {
        for (int p = 1; p <= 3; ++p) EXPECT_NEAR(kernel.pair(p, k), op[static_cast<std::size_t>(p)], 1e-14);
      }
    }
  }
}

TEST(Populations, MmpaContributionsAddUpToTheNorm) {
  const std::vector<int> owner = {1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3};
  std::vector<double> upper;
  for (int i = 1; i <= 11; ++i)
    for (int j = i + 1; j <= 11; ++j) upper.push_back(0.3 * std::cos(i * 1.7 + j) / (j - i));
  KernelInputs st = small_state(kMmpa, owner, upper);
  std::vector<double> c(11 * 9);
  for (std::size_t x = 0; x < c.size(); ++x) c[x] = std::sin(0.37 * static_cast<double>(x) + 1.0);
  c[3] = 0.0;
  PopulationKernel kernel(st.method, st.fragments, st.overlap, false);
  kernel.analyse(c.data(), 9);  // more MOs than one tile of the kernel
  for (int k = 0; k < 9; ++k) {
    double norm = 0, sum = 0;
    for (std::size_t i = 1; i <= 11; ++i)
      for (std::size_t j = 1; j <= 11; ++j)
        norm += c[static_cast<std::size_t>(k) * 11 + i - 1] * c[static_cast<std::size_t>(k) * 11 + j - 1] * st.overlap(i, j);
    for (int i = 0; i < 11; ++i) sum += kernel.term(i, k);
    EXPECT_NEAR(sum, norm, 1e-13) << "MO " << k + 1;
  }
}

// Each term against the double sum written out: c_i^2 + sum over j != i of
// 2 c_i c_j S_ij c_i^2 / (c_i^2 + c_j^2), over MO counts that fill no tile, one tile and
// several tiles with a remainder, and an MO in which some basis functions are absent.
TEST(Populations, MmpaTermsMatchThePlainDoubleSum) {
  const int n = 13;
  std::vector<int> owner;
  for (int i = 0; i < n; ++i) owner.push_back(i / 4 + 1);
  std::vector<double> upper;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) upper.push_back((i + j) % 5 == 0 ? 0.0 : 0.2 * std::sin(i * 0.9 + j * 1.3));
  KernelInputs st = small_state(kMmpa, owner, upper);
  for (int width : {3, 8, 19}) {
    std::vector<double> c(static_cast<std::size_t>(n * width));
    for (std::size_t x = 0; x < c.size(); ++x) c[x] = std::cos(0.61 * static_cast<double>(x) + 0.3);
    for (int i = 2; i < n; i += 3) c[static_cast<std::size_t>(n + i)] = 0.0;  // MO 2 lacks some
    PopulationKernel kernel(st.method, st.fragments, st.overlap, false);
    kernel.analyse(c.data(), width);
    for (int k = 0; k < width; ++k) {
      const double* ck = c.data() + static_cast<std::size_t>(k * n);
      for (int i = 0; i < n; ++i) {
        double expected = ck[i] * ck[i];
        for (int j = 0; j < n; ++j) {
          if (j == i || ck[i] == 0.0) continue;
          const double sij = st.overlap(static_cast<std::size_t>(i + 1), static_cast<std::size_t>(j + 1));
          expected += 2.0 * ck[i] * ck[j] * sij * ck[i] * ck[i] / (ck[i] * ck[i] + ck[j] * ck[j]);
        }
        EXPECT_NEAR(kernel.term(i, k), expected, 1e-14) << "width " << width << " MO " << k + 1 << " function " << i + 1;
      }
    }
  }
}

// Every bit of the MMPA terms, on whatever vector path the processor takes, equals the plain
// sum over j in ascending order of S_ij c_j / (c_i^2 + c_j^2) (the order in which the pair
// kernel adds its shares): the sorted lists that follow depend on the last bit. A coefficient
// far below the usual magnitudes in one tile of MOs sends that tile the plain way.
TEST(Populations, MmpaTermsMatchTheAscendingPairSumToTheLastBit) {
  const int n = 37;
  std::vector<int> owner;
  for (int i = 0; i < n; ++i) owner.push_back(i / 5 + 1);
  std::vector<double> upper;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      upper.push_back((i * j) % 7 == 0 ? 0.0 : 0.3 * std::sin(i * 0.37 + j * 1.91) / (1.0 + 0.1 * (j - i)));
  KernelInputs st = small_state(kMmpa, owner, upper);
  const int width = 29;  // three full tiles of eight MOs and a part
  std::vector<double> c(static_cast<std::size_t>(n * width));
  for (std::size_t x = 0; x < c.size(); ++x) c[x] = std::cos(0.77 * static_cast<double>(x) + 0.2) / 3.0;
  for (int i = 0; i < n; i += 4) c[static_cast<std::size_t>(2 * n + i)] = 0.0;  // MO 3 lacks some
  for (int k = 0; k < width; ++k) c[static_cast<std::size_t>(k * n + 6)] = 0.0;  // no MO has function 7
  c[static_cast<std::size_t>(20 * n + 3)] = 1e-70;
  PopulationKernel kernel(st.method, st.fragments, st.overlap, false);
  kernel.analyse(c.data(), width);
  for (int k = 0; k < width; ++k) {
    const double* ck = c.data() + static_cast<std::size_t>(k * n);
    for (int i = 0; i < n; ++i) {
      const double value = ck[i], square = value * value;
      double sum = 0.0;
      for (int j = 0; j < n; ++j) {
        const double sij = st.overlap(static_cast<std::size_t>(i + 1), static_cast<std::size_t>(j + 1));
        if (j == i || sij == 0.0) continue;
        sum += sij * ck[j] / (square + ck[j] * ck[j]);
      }
      const double expected = value == 0.0 ? 0.0 : square + 2.0 * value * square * sum;
      ASSERT_EQ(kernel.term(i, k), expected) << "MO " << k + 1 << " function " << i + 1;
    }
  }
}
