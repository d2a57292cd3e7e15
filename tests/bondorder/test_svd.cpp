// The singular value decomposition and its length routine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>

#include "bondorder/svd.hpp"
#include "test_support.hpp"

using namespace qorix;
using namespace qorix::bondorder;

namespace {

// One result of SVDCMP. Column k of u and of v belongs to w[k - 1], because the matrices count
// from 1 and the vector from 0.
struct Decomposition {
  Matrix u, v;
  std::vector<double> w;
};

// SVDCMP overwrites its first argument with U, so u starts as a copy and the caller's matrix stays
// intact for the comparison afterwards. w goes in empty and comes back sized by the routine.
Decomposition decompose(const Matrix& a) {
  Decomposition d{a, Matrix(a.cols(), a.cols()), {}};
  SVDCMP(d.u, a.rows(), a.cols(), d.w, d.v);
  return d;
}

// max |U diag(W) V^T - A|, written out as plain sums.
double reconstruction_error(const Matrix& a, const Decomposition& d) {
  double worst = 0.0;
  for (std::size_t i = 1; i <= a.rows(); ++i)
    for (std::size_t j = 1; j <= a.cols(); ++j) {
      double sum = 0.0;
      // v is read as (j, k), not (k, j): V itself is stored, not its transpose. The sizes come
      // from a, so d may be assembled by hand as long as it covers them.
      for (std::size_t k = 1; k <= a.cols(); ++k) sum += d.u(i, k) * d.w[k - 1] * d.v(j, k);
      worst = std::max(worst, std::fabs(sum - a(i, j)));
    }
  return worst;
}

// max |Q^T Q - 1| over the columns of q.
double orthonormality_error(const Matrix& q, std::size_t rows, std::size_t cols) {
  // Columns alone are compared: a 6x4 factor can have four orthonormal columns, but its six rows
  // cannot be orthonormal.
  double worst = 0.0;
  for (std::size_t p = 1; p <= cols; ++p)
    for (std::size_t r = 1; r <= cols; ++r) {
      double sum = 0.0;
      for (std::size_t i = 1; i <= rows; ++i) sum += q(i, p) * q(i, r);
      worst = std::max(worst, std::fabs(sum - (p == r ? 1.0 : 0.0)));
    }
  return worst;
}

Matrix random_matrix(std::size_t rows, std::size_t cols, unsigned seed) {
  // A fixed seed makes a failing matrix repeatable. The fill order below is part of that, as
  // swapping the loops would put the same draws in other places.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  Matrix a(rows, cols);
  for (std::size_t j = 1; j <= cols; ++j)
    for (std::size_t i = 1; i <= rows; ++i) a(i, j) = dist(gen);
  return a;
}

}  // namespace

TEST(Pythag, ExtremesAndOrdinaryValues) {
  // Squaring 1e200 overflows to infinity and squaring 1e-200 underflows to zero, so a plain
  // sqrt(a*a + b*b) fails the last two cases.
  struct Case {
    double a, b, expected;
  } cases[] = {{0.0, 0.0, 0.0},  {3.0, 4.0, 5.0},   {-3.0, 4.0, 5.0},  {4.0, -3.0, 5.0},
               {0.0, -2.5, 2.5}, {-7.0, 0.0, 7.0}, {1e200, 1e200, std::sqrt(2.0) * 1e200},
               {1e-200, 1e-200, std::sqrt(2.0) * 1e-200}};
  for (const Case& c : cases) {
    const double got = PYTHAG(c.a, c.b);
    EXPECT_TRUE(std::isfinite(got)) << c.a << " " << c.b;
    // The tolerance scales with the expected length, which keeps the 1e-200 case meaningful; for
    // (0, 0) it becomes zero and demands an exact result.
    EXPECT_NEAR(got, c.expected, 1e-14 * c.expected) << c.a << " " << c.b;
  }
}

TEST(Svdcmp, ReconstructsGeneralMatricesWithOrthonormalFactors) {
  struct Case {
    std::size_t rows, cols;
    unsigned seed;
  } cases[] = {{7, 7, 1}, {6, 4, 2}, {30, 30, 3}, {2, 2, 4}};
  for (const Case& c : cases) {
    const Matrix a = random_matrix(c.rows, c.cols, c.seed);
    const Decomposition d = decompose(a);
    EXPECT_LT(reconstruction_error(a, d), 1e-12) << c.rows << "x" << c.cols;
    EXPECT_LT(orthonormality_error(d.u, c.rows, c.cols), 1e-12);
    EXPECT_LT(orthonormality_error(d.v, c.cols, c.cols), 1e-12);
    // A singular value is a magnitude; signs have to be carried by the factors.
    for (double w : d.w) EXPECT_GE(w, 0.0);
  }
}

TEST(Svdcmp, SingularValuesAreNotSorted) {
  // A diagonal matrix keeps the order of its diagonal, magnitudes only.
  Matrix a(4, 4);
  // Expected w is 3, 1, 5, 0.5 in that order, so code using SVDCMP cannot take w[0] as the
  // largest.
  const double diagonal[] = {3.0, -1.0, 5.0, 0.5};
  for (std::size_t i = 1; i <= 4; ++i) a(i, i) = diagonal[i - 1];
  const Decomposition d = decompose(a);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(d.w[i], std::fabs(diagonal[i]), 1e-14);
  EXPECT_LT(reconstruction_error(a, d), 1e-14);
}

TEST(Svdcmp, OrthogonalMatrixHasUnitSingularValues) {
  // A Householder reflection I - 2 v v^T / (v^T v).
  const double vec[] = {1.0, -2.0, 0.5, 3.0, 1.5};
  // v^T v is 1 + 4 + 0.25 + 9 + 2.25 = 16.5, so for instance a(1,1) = 1 - 2/16.5, about 0.879.
  double norm = 0.0;
  for (double x : vec) norm += x * x;
  Matrix a(5, 5);
  for (std::size_t i = 1; i <= 5; ++i)
    for (std::size_t j = 1; j <= 5; ++j)
      a(i, j) = (i == j ? 1.0 : 0.0) - 2.0 * vec[i - 1] * vec[j - 1] / norm;
  const Decomposition d = decompose(a);
  for (double w : d.w) EXPECT_NEAR(w, 1.0, 1e-13);
  EXPECT_LT(reconstruction_error(a, d), 1e-13);
}

TEST(Svdcmp, ZeroRowsGiveAsManyZeroSingularValues) {
  Matrix a = random_matrix(6, 6, 9);
  for (std::size_t j = 1; j <= 6; ++j) a(2, j) = a(5, j) = 0.0;
  const Decomposition d = decompose(a);
  int zeros = 0;
  for (double w : d.w) zeros += w < 1e-12;
  // Two zero rows leave a rank of at most 4, hence at least two vanishing values. They are
  // counted, not looked up by position, since w is unsorted.
  EXPECT_GE(zeros, 2);
  EXPECT_LT(reconstruction_error(a, d), 1e-12);

  Matrix zero(3, 3);
  const Decomposition z = decompose(zero);
  for (double w : z.w) EXPECT_EQ(w, 0.0);
}

TEST(Svdcmp, OneByOne) {
  for (double value : {2.5, -4.0, 0.0}) {
    Matrix a(1, 1);
    a(1, 1) = value;
    const Decomposition d = decompose(a);
    ASSERT_EQ(d.w.size(), 1u);
    EXPECT_DOUBLE_EQ(d.w[0], std::fabs(value));
    // The sign survives only in the product: for -4 the value is 4 and u times v must be -1.
    EXPECT_DOUBLE_EQ(d.u(1, 1) * d.w[0] * d.v(1, 1), value);
  }
}

TEST(Svdcmp, WorksInsideLargerArrays) {
  // Only the leading block is decomposed; the rest of the arrays stays as it was.
  Matrix a = random_matrix(6, 5, 11);
  Matrix block(4, 3);
  for (std::size_t i = 1; i <= 4; ++i)
    for (std::size_t j = 1; j <= 3; ++j) block(i, j) = a(i, j);
  // The fill of 7 marks entries of v that the 3x3 result must not touch.
  Matrix v(5, 5, 7.0);
  std::vector<double> w;
  Matrix u = a;
  SVDCMP(u, 4, 3, w, v);
  // The leading blocks are copied into matrices of exact size, matching the shape of block.
  Decomposition d{Matrix(4, 3), Matrix(3, 3), w};
  for (std::size_t i = 1; i <= 4; ++i)
    for (std::size_t j = 1; j <= 3; ++j) d.u(i, j) = u(i, j);
  for (std::size_t i = 1; i <= 3; ++i)
    for (std::size_t j = 1; j <= 3; ++j) d.v(i, j) = v(i, j);
  EXPECT_LT(reconstruction_error(block, d), 1e-13);
  // One entry below the block and one to its right, both in a column or row the block shares.
  EXPECT_EQ(u(5, 1), a(5, 1));
  EXPECT_EQ(u(1, 4), a(1, 4));
  EXPECT_EQ(v(4, 4), 7.0);
}

// Piped input is the caller's: a script's lines are neither read nor run as commands.
TEST(ConvergencePause, WithoutATerminalGoesOnAtOnce) {
  qorix::testing::TempDir dir;
  int piped[2];
  ASSERT_EQ(pipe(piped), 0);
  const std::string script_line = "Qorix-p9.exe\n";
  ASSERT_EQ(write(piped[1], script_line.data(), script_line.size()),
            static_cast<ssize_t>(script_line.size()));
  // With the write end closed, a reader meets end of input after the one line instead of blocking.
  close(piped[1]);
  // Standard input is process-wide, so it is kept here and put back before the checks, leaving
  // later tests unaffected.
  const int saved_input = dup(STDIN_FILENO);
  dup2(piped[0], STDIN_FILENO);
  close(piped[0]);
  std::vector<std::string> commands;
  {
    TextWriter console("console.txt");
    ConvergencePause pause;
    pause.console = &console;
    pause.run_command = [&](std::string_view command) {
      commands.emplace_back(command);
      return 0;
    };
    pause();
  }
  char left[32];
  // All 13 bytes must still be in the pipe; had the pause consumed them, this read would return 0.
  const ssize_t unread = read(STDIN_FILENO, left, sizeof left);
  dup2(saved_input, STDIN_FILENO);
  close(saved_input);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(unread, static_cast<ssize_t>(script_line.size())) << "the script's line was taken";
  EXPECT_EQ(qorix::testing::read_file("console.txt"), " no convergence in svdcmp\n");
}

TEST(ConvergencePause, RunsTypedCommandsUntilAnEmptyLineOrTheEndOfInput) {
  struct Case {
    // An empty optional stands for the end of input, as opposed to an empty line.
    std::vector<std::optional<std::string>> typed;
    std::vector<std::string> expected_commands;
    // The message appears once per line asked for: one command followed by a blank line gives two,
    // and two commands followed by the end of input give three.
    int messages;
  } cases[] = {
      {{std::string("")}, {}, 1},
      {{std::nullopt}, {}, 1},
      {{std::string("Qorix-p9.exe"), std::string("  ")}, {"Qorix-p9.exe"}, 2},
      {{std::string("a.exe x"), std::string("b.exe"), std::nullopt}, {"a.exe x", "b.exe"}, 3},
  };
  qorix::testing::TempDir dir;
  for (const Case& c : cases) {
    // The pause has to stop at the last entry, because front() on an empty deque is undefined; the
    // closing check shows that nothing was left unread either.
    std::deque<std::optional<std::string>> input(c.typed.begin(), c.typed.end());
    std::vector<std::string> commands;
    {
      TextWriter console("console.txt");
      ConvergencePause pause;
      pause.console = &console;
      pause.read_line = [&] {
        auto line = input.front();
        input.pop_front();
        return line;
      };
      pause.run_command = [&](std::string_view command) {
        commands.emplace_back(command);
        return 0;
      };
      pause();
    }
    EXPECT_EQ(commands, c.expected_commands);
    std::string expected;
    for (int i = 0; i < c.messages; ++i) expected += " no convergence in svdcmp\n";
    EXPECT_EQ(qorix::testing::read_file("console.txt"), expected);
    EXPECT_TRUE(input.empty());
  }
}
