// The number fields of INPUT.c and INPUT.o: F15.9 and F12.9 as Fortran writes them, rounded
// half away from zero, for the millions of values a large conversion writes.
#include <cmath>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "common/fortran_format.hpp"
#include "conversion/record_fields.hpp"

namespace qorix {
namespace {

TEST(WriterNumbers, CoefficientAndOverlapFieldsRoundHalfAwayFromZero) {
  struct Case {
    double value;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {-0.5, 15, "   -0.500000000"},
      {1.0 / 1024, 15, "    0.000976563"},   // an exact tie in the tenth decimal rounds up
      {-1.0 / 1024, 15, "   -0.000976563"},
      {3.0 / 2048, 12, " 0.001464844"},      // 0.00146484375, a tie as well
      {0.248362, 12, " 0.248362000"},
      {-0.0000000004, 15, "   -0.000000000"},
      {99999.9999999999, 15, "***************"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt::F(c.value, c.width, 9), c.text) << c.value;
}

// What each record takes, by hand from the field widths: F15.9 leaves 5 integer digits (4 with
// a minus sign), F12.9 leaves 2 (1); a value rounded up to the next power of ten needs one more.
// Energies are written (orbital energies in eV) in free format, which the analysis programs read
// back below 1E+100; no record takes a value of 1E+100 or more.
TEST(WriterNumbers, RecordsHoldWhatTheirFieldsHold) {
  using conversion::holds;
  using conversion::kCoefficientRecord;
  using conversion::kEnergyRecord;
  using conversion::kOverlapRecord;
  using conversion::kTotalEnergyRecord;
  const struct {
    const conversion::RecordField& field;
    double value;
    bool held;
  } cases[] = {
      {kCoefficientRecord, 99999.9999999994, true},   {kCoefficientRecord, 99999.9999999996, false},
      {kCoefficientRecord, 100000.0, false},          {kCoefficientRecord, -9999.9999999994, true},
      {kCoefficientRecord, -9999.9999999996, false},  {kCoefficientRecord, -0.19e43, false},
      {kCoefficientRecord, 999.9999999996, true},     {kCoefficientRecord, -0.5, true},
      {kOverlapRecord, 99.9999999994, true},          {kOverlapRecord, 99.9999999996, false},
      {kOverlapRecord, -9.9999999994, true},          {kOverlapRecord, -9.9999999996, false},
      {kOverlapRecord, -10.0, false},                 {kOverlapRecord, 0.248362, true},
      {kEnergyRecord, -999.9000244140625, true},      {kEnergyRecord, 1e300, false},
      {kEnergyRecord, -1.9e307, false},               {kEnergyRecord, 6.7e306, false},
      {kEnergyRecord, 1e100 / 27.2116 * (1 - 1e-15), true},
      {kEnergyRecord, -1e100 / 27.2116 * (1 + 1e-15), false},
      {kTotalEnergyRecord, -382.308266580, true},     {kTotalEnergyRecord, 9.999999999999999e99, true},
      {kTotalEnergyRecord, 1e100, false},             {kTotalEnergyRecord, -1e100, false},
      {kTotalEnergyRecord, std::nan(""), false},      {kCoefficientRecord, -1e100, false},
      {kOverlapRecord, 1e300, false},
  };
  for (const auto& c : cases) EXPECT_EQ(holds(c.field, c.value), c.held) << c.field.name << " " << c.value;
}

TEST(WriterNumbers, AgreeWithTheCLibraryAwayFromTies) {
  // Random doubles almost never sit on a decimal tie, where printf's rounding agrees with
  // Fortran's; the five-decimal values are what Gaussian logs print.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-3.0, 3.0);
  char expected[64];
  for (int k = 0; k < 200000; ++k) {
    const double value = k % 2 ? uniform(random) : std::round(uniform(random) * 1e5) / 1e5;
    std::snprintf(expected, sizeof expected, "%15.9f", value);
    ASSERT_EQ(fmt::F(value, 15, 9), expected) << value;
    std::snprintf(expected, sizeof expected, "%12.9f", value);
    ASSERT_EQ(fmt::F(value, 12, 9), expected) << value;
  }
}

}  // namespace
}  // namespace qorix
