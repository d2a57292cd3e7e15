#pragma once
// Compact numbers for the running text of the MO-FO report lines, and the square-matrix printer
// of the fragment-orbital program. The number writers append to the open line and leave it open.
#include <string>
#include <string_view>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// The integer without any blank (I4 range: outside -999..9999 it shows as "****").
std::string compact_integer(long long n);

// text1, the integer without blanks, text2.
void IPR(TextWriter& out, std::string_view text1, long long n, std::string_view text2);

// The first `width` characters (0..20) of the left-adjusted F14.3 form of a single-precision
// value: -123.456 gives -123.45 in seven characters (cut, not rounded).
std::string compact_energy(float x, int width);
void FPR(TextWriter& out, int width, float x);

// One decimal in the narrowest of F3.1 .. F6.1 that holds the value; mode 1 widens the field
// from 9.9 on, mode 2 from 9.99 on.
std::string compact_percentage(int mode, double x);
void DPR(TextWriter& out, int mode, double x);

// The n x n matrix in blocks of ten columns; the printed rows run along the second index.
void PECHAT(TextWriter& out, std::size_t n, const Matrix& a);

}  // namespace qorix::fragorbital
