/*
 * Formats matrices as fixed-width text in blocks of columns. The PECHAT overload that takes a
 * callback does all the layout; the Matrix overload wraps its matrix in such a callback, and the
 * file-code overload only picks the destination and writes headings before handing over. SYMMAT
 * works on its own, since its rows shorten towards the diagonal.
 */
#include "bondorder/matrix_print.hpp"

#include <algorithm>

namespace qorix::bondorder {

void PECHAT(TextWriter& out, std::size_t c1, std::size_t c2, std::size_t r1, std::size_t r2,
            const ElementOf& element) {
  out.end_line();
  std::string line;
  // Columns 1 to 20 give blocks 1-8, 9-16 and 17-20; with c1 above c2 only the leading empty line
  // appears.
  for (std::size_t first = c1; first <= c2; first += 8) {
    const std::size_t last = std::min(c2, first + 7);
    line.assign(4, ' ');
    for (std::size_t c = first; c <= last; ++c) line += fmt::I(static_cast<long long>(c), 9);
    out.line(line);
    for (std::size_t r = r1; r <= r2; ++r) {
      line = fmt::I(static_cast<long long>(r), 5);
      for (std::size_t c = first; c <= last; ++c) fmt::F(line, element(c, r), 9, 5);
      out.line(line);
    }
    out.end_line();
  }
}

void PECHAT(TextWriter& out, std::size_t c1, std::size_t c2, std::size_t r1, std::size_t r2,
            const Matrix& a) {
  PECHAT(out, c1, c2, r1, r2, [&a](std::size_t c, std::size_t r) { return a(c, r); });
}

void PECHAT(int file_code, TextWriter& report, std::size_t c1, std::size_t c2, std::size_t r1,
            std::size_t r2, const Matrix& a) {
  if (file_code == kReportCode) {
    PECHAT(report, c1, c2, r1, r2, a);
    return;
  }
  std::string name = "Qorix-L." + std::to_string(file_code);
  if (file_code == kAlphaMatrixFile) name = "Qorix.alpha";
  if (file_code == kBetaMatrixFile) name = "Qorix.beta";
  TextWriter file(name);
  file.write_free("S^a * P * S^(1-a)");
  file.end_line();
  if (file_code == kAlphaMatrixFile) file.write_free("ALPHA ORBITALS");
  if (file_code == kBetaMatrixFile) file.write_free("BETA ORBITALS");
  PECHAT(file, c1, c2, r1, r2, a);
  file.close();
}

void SYMMAT(TextWriter& out, std::size_t n, const Matrix& a, const std::vector<std::string>& symbols) {
  std::string line;
  // Column n has nothing below the diagonal, so columns stop at n - 1: n = 12 gives blocks 1-10
  // and 11. For n of 0 or 1 nothing is printed, and n - 1 is never evaluated at 0.
  for (std::size_t first = 1; first < n; first += 10) {
    const std::size_t last = std::min(n - 1, first + 9);
    line = " FRAG ";
    for (std::size_t j = first; j <= last; ++j) line += fmt::I(static_cast<long long>(j), 5) + fmt::left_justify(symbols[j - 1], 2);
    out.line(line);
    line.assign(6, ' ');
    for (std::size_t j = first; j <= last; ++j) line += "-------";
    out.line(line);
    for (std::size_t i = first + 1; i <= n; ++i) {
      line = fmt::I(static_cast<long long>(i), 4) + fmt::left_justify(symbols[i - 1], 2);
      // Row 4 of the first block stops at column 3.
      for (std::size_t j = first; j <= std::min(last, i - 1); ++j) fmt::F(line, a(j, i), 7, 3);
      out.line(line);
    }
    out.end_line();
  }
}

}  // namespace qorix::bondorder
