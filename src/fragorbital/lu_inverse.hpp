#pragma once
// Matrix inverse by Crout's LU decomposition with implicit (row-scaled) partial pivoting.
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// LU decomposition of the leading n x n block of a, in place; permutation[j-1] names the row
// exchanged with row j at step j. A row of zeros: the report line and error 30. A zero pivot
// becomes 1e-30 and the decomposition goes on.
void LUDCMP(Matrix& a, int n, std::vector<int>& permutation, TextWriter& report);
// Solves A x = b for the factors left by LUDCMP; b (n values) becomes x.
void LUBKSB(const Matrix& a, int n, const std::vector<int>& permutation, double* b);
// Solves A X = B for the factors left by LUDCMP and `columns` right-hand sides at once, the
// columns of b (leading dimension ldb); b becomes X. What LUBKSB does for one column.
void solve_with_factors(const Matrix& a, int n, const std::vector<int>& permutation,
                        std::size_t columns, double* b, std::size_t ldb);
// y = a^-1 for the leading n x n blocks; a is overwritten by its factors.
void INVERS(int n, Matrix& a, Matrix& y, TextWriter& report);

}  // namespace qorix::fragorbital
