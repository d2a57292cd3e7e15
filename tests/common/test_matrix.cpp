#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/matrix.hpp"

namespace {

using qorix::Matrix;
using qorix::Op;

Matrix sample(std::size_t rows, std::size_t cols, double seed) {
  Matrix m(rows, cols);
  for (std::size_t j = 1; j <= cols; ++j)
    for (std::size_t i = 1; i <= rows; ++i) m(i, j) = std::sin(seed + 1.7 * i + 0.31 * j * j);
  return m;
}

double element(const Matrix& m, Op op, std::size_t i, std::size_t j) {
  return op == Op::kTranspose ? m(j, i) : m(i, j);
}

TEST(Matrix, LayoutFillResizeIdentity) {
  Matrix m(2, 3);
  m(2, 1) = 5.0;
  m(1, 3) = 7.0;
  EXPECT_EQ(m.data()[1], 5.0);  // column-major
  EXPECT_EQ(m.column(3)[0], 7.0);
  m.fill(1.5);
  EXPECT_EQ(m(2, 3), 1.5);
  m.resize(4, 1, -1.0);
  EXPECT_EQ(m.rows(), 4u);
  EXPECT_EQ(m.cols(), 1u);
  EXPECT_EQ(m(4, 1), -1.0);
  Matrix id = Matrix::identity(3);
  for (std::size_t i = 1; i <= 3; ++i)
    for (std::size_t j = 1; j <= 3; ++j) EXPECT_EQ(id(i, j), i == j ? 1.0 : 0.0);
}

TEST(Matrix, GemmAllTransposeCombinationsWithAlphaBeta) {
  struct Case {
    Op op_a, op_b;
  };
  const Case cases[] = {{Op::kNone, Op::kNone},
                        {Op::kTranspose, Op::kNone},
                        {Op::kNone, Op::kTranspose},
                        {Op::kTranspose, Op::kTranspose}};
  const std::size_t m = 5, n = 3, k = 4;
  for (const auto& c : cases) {
    Matrix a = c.op_a == Op::kNone ? sample(m, k, 0.1) : sample(k, m, 0.1);
    Matrix b = c.op_b == Op::kNone ? sample(k, n, 0.7) : sample(n, k, 0.7);
    Matrix result = sample(m, n, 2.0);
    Matrix expected(m, n);
    for (std::size_t i = 1; i <= m; ++i)
      for (std::size_t j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (std::size_t l = 1; l <= k; ++l)
          sum += element(a, c.op_a, i, l) * element(b, c.op_b, l, j);
        expected(i, j) = 2.0 * sum + 0.5 * result(i, j);
      }
    qorix::gemm(a, c.op_a, b, c.op_b, result, 2.0, 0.5);
    for (std::size_t i = 1; i <= m; ++i)
      for (std::size_t j = 1; j <= n; ++j)
        EXPECT_NEAR(result(i, j), expected(i, j), 1e-13) << i << "," << j;
  }
  Matrix wrong(2, 2);
  EXPECT_THROW(qorix::gemm(sample(3, 3, 0), Op::kNone, sample(3, 3, 1), Op::kNone, wrong),
               std::invalid_argument);
}

TEST(Matrix, GemmRawOnSubBlocks) {
  // The lower-right 2x2 block of a 4x4 times the leading 2x3 block of a 3x3.
  Matrix a = sample(4, 4, 0.3), b = sample(3, 3, 1.1);
  std::vector<double> c(2 * 3, 0.0);
  qorix::gemm_raw(Op::kNone, Op::kNone, 2, 3, 2, 1.0, &a(3, 3), 4, &b(1, 1), 3, 0.0, c.data(), 2);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      double sum = a(3 + i, 3) * b(1, j + 1) + a(3 + i, 4) * b(2, j + 1);
      EXPECT_NEAR(c[j * 2 + i], sum, 1e-14);
    }
}

TEST(Matrix, SyrkFillsBothTriangles) {
  for (Op op : {Op::kNone, Op::kTranspose}) {
    Matrix a = op == Op::kNone ? sample(4, 6, 0.2) : sample(6, 4, 0.2);
    Matrix c = Matrix::identity(4);
    qorix::syrk(a, op, c, 3.0, 2.0);
    for (std::size_t i = 1; i <= 4; ++i)
      for (std::size_t j = 1; j <= 4; ++j) {
        double sum = 0.0;
        for (std::size_t l = 1; l <= 6; ++l) sum += element(a, op, i, l) * element(a, op, j, l);
        EXPECT_NEAR(c(i, j), 3.0 * sum + (i == j ? 2.0 : 0.0), 1e-13) << i << "," << j;
      }
  }
}

TEST(Matrix, GemvBothOrientations) {
  Matrix a = sample(3, 4, 0.9);
  std::vector<double> x4 = {1.0, -2.0, 0.5, 3.0}, x3 = {0.25, 1.0, -1.0};
  std::vector<double> y3 = {1.0, 1.0, 1.0}, y4 = {2.0, 0.0, -1.0, 4.0};
  std::vector<double> y3_start = y3, y4_start = y4;
  qorix::gemv(a, Op::kNone, x4.data(), y3.data(), 2.0, -1.0);
  qorix::gemv(a, Op::kTranspose, x3.data(), y4.data(), 1.0, 0.5);
  for (std::size_t i = 1; i <= 3; ++i) {
    double sum = 0.0;
    for (std::size_t j = 1; j <= 4; ++j) sum += a(i, j) * x4[j - 1];
    EXPECT_NEAR(y3[i - 1], 2.0 * sum - y3_start[i - 1], 1e-14);
  }
  for (std::size_t j = 1; j <= 4; ++j) {
    double sum = 0.0;
    for (std::size_t i = 1; i <= 3; ++i) sum += a(i, j) * x3[i - 1];
    EXPECT_NEAR(y4[j - 1], sum + 0.5 * y4_start[j - 1], 1e-14);
  }
}

TEST(Matrix, EmptyInnerDimensionOnlyScalesTheResult) {
  Matrix a(3, 0), b(0, 2);
  Matrix c(3, 2, 4.0);
  qorix::gemm(a, Op::kNone, b, Op::kNone, c, 1.0, 0.5);
  EXPECT_EQ(c(3, 2), 2.0);
  Matrix s(3, 3, 1.0);
  qorix::syrk(a, Op::kNone, s);
  EXPECT_EQ(s(2, 1), 0.0);
}

}  // namespace

namespace {

TEST(Matrix, TransposeAndProductOfLeadingCorners) {
  Matrix a = sample(3, 3, 0.4), b = sample(3, 3, 1.1);
  Matrix t(3, 3, -7.0);
  qorix::TRANSA(0, a, t);
  EXPECT_EQ(t(1, 1), -7.0);  // n = 0 leaves the result alone
  qorix::TRANSA(3, a, t);
  for (std::size_t i = 1; i <= 3; ++i)
    for (std::size_t j = 1; j <= 3; ++j) EXPECT_EQ(t(i, j), a(j, i));

  Matrix c(3, 3, 99.0);
  qorix::MULABC(2, a, b, c);
  for (std::size_t i = 1; i <= 2; ++i)
    for (std::size_t j = 1; j <= 2; ++j)
      EXPECT_NEAR(c(i, j), a(i, 1) * b(1, j) + a(i, 2) * b(2, j), 1e-14);
  EXPECT_EQ(c(3, 3), 99.0);  // only the leading corner is written
  EXPECT_THROW(qorix::MULABC(3, a, b, a), std::invalid_argument);
}

}  // namespace

// The mirror of one triangle onto the other: every element of the result equals its source in
// the given triangle, the diagonal and the source stay as they were; sizes around the block
// edges and one large enough to be split over the threads.
TEST(Matrix, MirrorTriangleCopiesEitherTriangleOntoTheOther) {
  for (std::size_t n : {1u, 2u, 63u, 64u, 65u, 129u, 1100u}) {
    for (qorix::Triangle from : {qorix::Triangle::kLower, qorix::Triangle::kUpper}) {
      SCOPED_TRACE(n);
      const std::size_t ld = n + 3;  // a leading dimension beyond the rows
      std::vector<double> c(ld * n);
      for (std::size_t x = 0; x < c.size(); ++x) c[x] = static_cast<double>(x) + 0.5;
      const std::vector<double> original = c;
      qorix::mirror_triangle(from, n, c.data(), ld);
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < ld; ++i) {
          const bool source = i >= n || i == j || (from == qorix::Triangle::kLower ? i > j : i < j);
          const double expected = source ? original[j * ld + i] : original[i * ld + j];
          ASSERT_EQ(c[j * ld + i], expected) << i << "," << j;
        }
    }
  }
}

TEST(BlasThreads, CountFollowsTheSettingsTheCoresAndTheAddressSpaceLimit) {
  constexpr std::size_t kMiB = std::size_t{1} << 20, kGiB = std::size_t{1} << 30;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A thread beside the calling one takes a 128 MiB buffer and (here) an 8 MiB stack, 136 MiB,
  // and all of them together at most an eighth of the limit.
  struct Case {
    const char* openblas;
    const char* omp;
    int cores;
    std::size_t limit;
    int expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, 8, kNone, 8},   // every core, as without settings
      {"2", nullptr, 8, kNone, 2},
      {"16", nullptr, 8, kNone, 8},      // never more than the cores
      {nullptr, "3", 8, kNone, 3},
      {nullptr, "4,2", 8, kNone, 4},     // the outermost level of a nested setting
      {"1", "4", 8, kNone, 1},           // OPENBLAS_NUM_THREADS first
      {"0", "3", 8, kNone, 3},           // not a positive count: as if unset
      {"abc", nullptr, 8, kNone, 8},
      {"", nullptr, 8, kNone, 8},
      {" 2", nullptr, 8, kNone, 2},
      {nullptr, nullptr, 0, kNone, 1},
      {nullptr, nullptr, 8, 600000 * 1024, 1},  // 75 MB for threads: none beside the caller
      {nullptr, nullptr, 8, 1 * kGiB, 1},       // 128 MiB < 136 MiB
      {nullptr, nullptr, 8, 2 * kGiB, 2},       // 256 MiB: one
      {nullptr, nullptr, 8, 4 * kGiB, 4},       // 512 MiB: three
      {"2", nullptr, 8, 4 * kGiB, 2},
      {"8", nullptr, 8, 4 * kGiB, 4},
      {nullptr, nullptr, 8, 16 * kGiB, 8},      // 2 GiB: fifteen, but eight cores
      {nullptr, nullptr, 2, 16 * kGiB, 2},
      {nullptr, nullptr, 8, 100 * kMiB, 1},
  };
  for (const Case& c : cases) {
    qorix::BlasThreadInputs inputs;
    inputs.openblas_num_threads = c.openblas;
    inputs.omp_num_threads = c.omp;
    inputs.cores = c.cores;
    inputs.address_space_limit = c.limit;
    inputs.thread_stack_bytes = 8 * kMiB;
    EXPECT_EQ(qorix::blas_thread_count(inputs), c.expected)
        << (c.openblas ? c.openblas : "-") << " " << (c.omp ? c.omp : "-") << " cores " << c.cores
        << " limit " << c.limit;
  }
}
