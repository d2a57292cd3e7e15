#pragma once
// The density block between two fragments and its eigenvalues: a diagnostic kept for studies of
// fragment pairs; no step of the analysis run calls it.
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// From the n x n matrix X forms the p x q block D(i, j) = 4 sum_{k=1..m} X(i, k) X(p + j, k), takes
// the eigenvalues of its leading square block of order min(p, q) and lists them in the report in
// the order the eigen-solver returns them. Returns the block.
Matrix FUKUI(std::size_t n, std::size_t p, std::size_t q, std::size_t m, const Matrix& x,
             TextWriter& report);

}  // namespace qorix::fragorbital
