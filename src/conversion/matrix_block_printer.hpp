#pragma once
// The converter's matrix printer for looking at intermediate results by hand. No step of the
// converter calls it.
#include "common/matrix.hpp"

namespace qorix::conversion {

inline constexpr const char* kMatrixPrintFile = "Qorix-prep.txt";

// Writes rows r1..r2 of columns c1..c2 of A to Qorix-prep.txt (replacing it): an empty line,
// then the columns in blocks of 8, each block a heading of column numbers (1X,3X,kI9), one line
// (I5,kF9.5) per row and an empty line.
void PECHAT(const Matrix& a, int c1, int c2, int r1, int r2);

}  // namespace qorix::conversion
