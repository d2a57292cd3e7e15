#pragma once
// Matrix routines of the bond-order program that no step of a run calls: orthonormalisation,
// corresponding orbitals, the normalisation terms of one MO, the natural orbitals of a density
// matrix and the classing of MOs without symmetry labels. Kept as a library for analyses built on
// the same arrays.
#include <cstddef>
#include <vector>

#include "bondorder/symmetry_contributions.hpp"
#include "common/density_classes.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// A set of vectors that cannot be orthonormalised or paired: a row that lies in the span of the
// rows before it, or a zero eigenvalue of the pairing matrix. The error carries a message.
inline constexpr int kErrDependentVectors = 31;

// Orthonormalises the n rows of a, in row order (classical Gram-Schmidt), into the rows of b.
// A row of zero length after the projection stops with kErrDependentVectors.
void SCHMIDT(std::size_t n, const Matrix& a, Matrix& b);

// For MO k (row k of c), every pair of basis functions with c(k, i), c(k, j) and s(j, i) all
// non-zero: the three factors, their product and the running sum of the products.
void MOCHECK(TextWriter& report, std::size_t k, std::size_t n, const Matrix& c, const Matrix& s);

// Corresponding-orbital transformation of two coefficient sets a and b (one orbital per row,
// n x n): diagonalises S B B^T S (its eigenvalues go to the report), transforms both sets so
// that their overlap matrix becomes diagonal and prints that matrix for rows and columns
// 1..mo_count. a and s are overwritten (s with the new overlap matrix); a zero eigenvalue, which
// leaves no transformation, stops with kErrDependentVectors.
void CORRESPONDING(TextWriter& report, TextWriter& console, int overlap_mode, std::size_t n,
                   std::size_t mo_count, Matrix& s, Matrix& a, const Matrix& b);

// Eigenvalues (unsorted) and eigenvectors of the density matrix p into the report.
void NATURAL(TextWriter& report, TextWriter& console, std::size_t n, const Matrix& p);

// y x formed and dropped; nothing is written.
void NEW(std::size_t n, const Matrix& x, const Matrix& y);

// The MOs of spin s classed without labels (Qorix-L's form): on the console an empty line and
// "Trying to idenfity orbital symmetry...", the classes into types.type_of (measure above 1e-10),
// the free-format lines "D*D max=" and "D*D min=" into the report, and all 20 labels of the
// table named "alp" (spin 1) or "bet" (spin 2) followed by the entry number in two columns.
// mos holds one column per MO. A 21st class stops with kErrSymmetryTypes, as a 21st label does.
void DENSYMM(TextWriter& report, TextWriter& console, int spin, SymmetryTypes& types,
             const Matrix& mos, std::size_t mo_count);

}  // namespace qorix::bondorder
