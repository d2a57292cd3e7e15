#pragma once
// Two-center bond orders between fragments: the condensation of a basis-function matrix into
// center pairs, and the two-center table of the report.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// Calls visit(i, j) for every pair of basis functions (0-based) of an n x n matrix in blocks of
// the pair space, so that the elements (i, j) and (j, i) of a column-major matrix stay in cache.
template <class Visit>
void for_each_pair_blocked(std::size_t n, Visit&& visit) {
  constexpr std::size_t kBlock = 64;
  for (std::size_t jb = 0; jb < n; jb += kBlock) {
    const std::size_t j_end = std::min(n, jb + kBlock);
    for (std::size_t ib = 0; ib < n; ib += kBlock) {
      const std::size_t i_end = std::min(n, ib + kBlock);
      for (std::size_t j = jb; j < j_end; ++j)
        for (std::size_t i = ib; i < i_end; ++i) visit(i, j);
    }
  }
}

// b (count x count, cleared first): b(A, B) = sum over basis functions i of A and j of B of
// x(i, j) x(j, i). One pass over the basis-function pairs.
void ADDBO(const std::vector<int>& owner, std::size_t count, const Matrix& x, Matrix& b);

// The two-center table of the report and the pseudobond file. Doubles the overlap populations in
// place (they are printed doubled). density_spins 1: the Mayer bond orders are bond_orders, 2:
// the sum of the two spin components.
void MAYERBONDPR(TextWriter& report, TextWriter& console, TextWriter& pseudobonds, int density_spins,
                 std::size_t count, const std::vector<std::string>& symbols, const Matrix& bond_orders,
                 const std::array<Matrix, 2>& spin_components,
                 std::array<Matrix, 2>& overlap_populations);

}  // namespace qorix::bondorder
