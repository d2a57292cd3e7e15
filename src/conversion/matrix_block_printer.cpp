/*
 * Cuts a rectangle of a matrix into column blocks and writes them one below the other as text,
 * opening and closing the file within the one call.
 */
#include "conversion/matrix_block_printer.hpp"

#include <algorithm>

#include "common/fortran_format.hpp"
#include "platform/files.hpp"

namespace qorix::conversion {

namespace {
constexpr int kBlockColumns = 8;
}

void PECHAT(const Matrix& a, int c1, int c2, int r1, int r2) {
  TextWriter out(platform::path_for_create(kMatrixPrintFile));
  out.write_free();
  for (int first = c1; first <= c2; first += kBlockColumns) {
    // The last block is cut at c2: columns 1 to 10 print as 1-8 and 9-10.
    const int last = std::min(c2, first + kBlockColumns - 1);
    out.put("    ");
    for (int c = first; c <= last; ++c) out.put(fmt::I(c, 9));
    out.end_line();
    for (int r = r1; r <= r2; ++r) {
      out.put(fmt::I(r, 5));
      for (int c = first; c <= last; ++c)
        out.put(fmt::F(a(static_cast<std::size_t>(r), static_cast<std::size_t>(c)), 9, 5));
      out.end_line();
    }
    out.write_free();
  }
  out.close();
}

}  // namespace qorix::conversion
