#pragma once
// Matrix printers of Qorix-L: any section of a matrix in blocks of 8 columns, and the lower
// triangle of a center-by-center matrix with element symbols.
#include <functional>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// File codes of the printers: the report, and the matrix files of the Lowdin densities.
inline constexpr int kReportCode = 3;
inline constexpr int kAlphaMatrixFile = 21;
inline constexpr int kBetaMatrixFile = 22;

// Element (c, r) for the column number c and the row number r of a printout.
using ElementOf = std::function<double(std::size_t c, std::size_t r)>;

// Prints the elements a(c, r) for c = c1..c2 (the columns, 8 per block) and r = r1..r2 (the rows)
// into out: an empty line, then per block its header line, its rows and an empty line.
void PECHAT(TextWriter& out, std::size_t c1, std::size_t c2, std::size_t r1, std::size_t r2,
            const ElementOf& element);
void PECHAT(TextWriter& out, std::size_t c1, std::size_t c2, std::size_t r1, std::size_t r2,
            const Matrix& a);
// By file code: 3 prints into report; 21 and 22 create Qorix.alpha and Qorix.beta, 1..9 (other
// than 3) Qorix-L.<code>, each with its heading lines, and close it after the matrix.
void PECHAT(int file_code, TextWriter& report, std::size_t c1, std::size_t c2, std::size_t r1,
            std::size_t r2, const Matrix& a);

// The strict lower triangle of the symmetric n x n center matrix a with the center symbols, in
// blocks of 10 columns; row i, column j shows a(j, i).
void SYMMAT(TextWriter& out, std::size_t n, const Matrix& a, const std::vector<std::string>& symbols);

}  // namespace qorix::bondorder
