/*
 * Turns numbers into short text for report lines and prints square matrices in column blocks. The
 * compact_ functions build the strings, and IPR, FPR and DPR append them to the writer's open
 * line, so a caller can chain them and end the line itself. PECHAT ends its own lines.
 */
#include "fragorbital/number_printers.hpp"

#include <algorithm>
#include <cmath>

namespace qorix::fragorbital {

std::string compact_integer(long long n) { return std::string(fmt::trim(fmt::I(n, 4))); }

void IPR(TextWriter& out, std::string_view text1, long long n, std::string_view text2) {
  out << text1 << compact_integer(n) << text2;
}

std::string compact_energy(float x, int width) {
  constexpr int kTextLength = 20;
  // Keeps the cut below within the padded text, so an excessive width yields 20 characters and a
  // negative one none.
  width = std::clamp(width, 0, kTextLength);
  const std::string text = fmt::left_justify(fmt::trim(fmt::F(static_cast<double>(x), 14, 3)),
                                             kTextLength);
  return text.substr(0, static_cast<std::size_t>(width));
}

void FPR(TextWriter& out, int width, float x) { out << compact_energy(x, width); }

std::string compact_percentage(int mode, double x) {
  // The margins are single-precision constants, so 9.9 already takes the wider field.
  const double magnitude = std::fabs(x);
  // Mode 1 moves 9.9 past 10 and so to four characters; mode 2 leaves it in three.
  const double rounded = magnitude + (mode == 1 ? static_cast<double>(0.1f)
                                                : static_cast<double>(0.01f));
  // A negative value needs one more character for its sign: -12.34 takes five and prints as -12.3.
  const bool non_negative = magnitude == x;
  int width;
  if (rounded < 10.0) {
    width = non_negative ? 3 : 4;
  } else if (rounded < 100.0) {
    width = non_negative ? 4 : 5;
  } else if (rounded < 1000.0) {
    width = non_negative ? 5 : 6;
  } else {
    width = 6;
  }
  return fmt::F(x, width, 1);
}

void DPR(TextWriter& out, int mode, double x) { out << compact_percentage(mode, x); }

void PECHAT(TextWriter& out, std::size_t n, const Matrix& a) {
  constexpr std::size_t kColumns = 10;
  // An n of 23 gives blocks of 10, 10 and 3 columns; zero prints nothing.
  for (std::size_t offset = 0; offset < n; offset += kColumns) {
    const std::size_t width = std::min(kColumns, n - offset);
    out << " " << " AO";
    for (std::size_t m = 1; m <= width; ++m) out << fmt::I(static_cast<long long>(offset + m), 8);
    out.end_line();
    for (std::size_t r = 1; r <= n; ++r) {
      out << fmt::I(static_cast<long long>(r), 4);
      for (std::size_t m = 1; m <= width; ++m) out << fmt::F(a(offset + m, r), 8, 4);
      out.end_line();
    }
    out.end_line();
  }
}

}  // namespace qorix::fragorbital
