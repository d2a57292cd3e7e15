#pragma once
// The eigen-solver and the small sorting routines of Qorix-L. Qorix-FO links JACOBI too.
#include <span>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// Eigenvalues (unsorted, in the order the rotations leave them) and eigenvectors (column k of v
// for d[k - 1]) of the real symmetric n x n matrix a by cyclic Jacobi rotations. The part of a
// above the diagonal is destroyed; its diagonal and lower triangle stay. d is resized to n, v to
// n x n. Throws QorixError(30) when 50 sweeps do not converge.
void JACOBI(std::size_t n, Matrix& a, std::vector<double>& d, Matrix& v);

// Ascending straight insertion; equal values keep their order.
void SORT(std::span<double> values);

// The min(6, n) lowest values, ascending, under their heading in the report.
void SORTS(TextWriter& report, std::span<const double> values);

}  // namespace qorix::bondorder
