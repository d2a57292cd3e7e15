/*
 * Checks that FIXW divides the MO columns of c by the square root of their norm over the overlap
 * s, and that a first argument of 1 lists the norms before and after while 0 writes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bondorder/wave_function.hpp"
#include "test_support.hpp"

namespace {

using qorix::Matrix;
namespace qt = qorix::testing;

TEST(WaveFunctionFix, RenormalisesEveryMoAgainstTheOverlapAndListsBothNorms) {
  qt::TempDir dir;
  Matrix s = Matrix::identity(2);
  s(1, 2) = s(2, 1) = 0.5;
  // MO 1 = (1, 1): norm 1 + 1 + 2 * 0.5 = 3; MO 2 = (2, 0): norm 4.
  Matrix c(2, 2);
  c(1, 1) = 1, c(2, 1) = 1, c(1, 2) = 2, c(2, 2) = 0;
  {
    // The inner block destroys the writer before the file is read back, so no text is still
    // buffered.
    qorix::TextWriter report("report.txt");
    qorix::bondorder::FIXW(1, s, c, report);
  }
  EXPECT_NEAR(c(1, 1), 1 / std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(c(2, 1), 1 / std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(c(1, 2), 1.0, 1e-15);
  EXPECT_EQ(qt::read_file("report.txt"),
            "\nThe wave function fix is performed. The resulting numbers are:\n"
            "    1    3.000    1.000\n"
            "    2    4.000    1.000\n");

  qorix::TextWriter silent("silent.txt");
  qorix::bondorder::FIXW(0, s, c, silent);
  silent.close();
  EXPECT_EQ(qt::read_file("silent.txt"), "");
}

}  // namespace
