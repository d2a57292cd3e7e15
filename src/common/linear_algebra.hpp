#pragma once
// The eigen-solver that Qorix-L and Qorix-FO share, with one contract in both.
#include <cstddef>
#include <vector>

#include "common/matrix.hpp"

namespace qorix {

// The code both programs end with when the eigen-solver does not converge.
inline constexpr int kErrJacobiUnconverged = 30;

// Eigenvalues (unsorted, in the order the rotations leave them) and eigenvectors (column k of v
// for d[k - 1]) of the real symmetric n x n matrix a by cyclic Jacobi rotations. The part of a
// above the diagonal is destroyed; its diagonal and lower triangle stay. d is resized to n, v to
// n x n. Throws QorixError(kErrJacobiUnconverged) when 50 sweeps do not converge.
void JACOBI(std::size_t n, Matrix& a, std::vector<double>& d, Matrix& v);

}  // namespace qorix
