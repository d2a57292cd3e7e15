#pragma once
// The core that both programs' classing of MOs without symmetry labels (DENSYMM) shares; each
// program adds its own texts, threshold and labels.
#include <cstddef>
#include <vector>

#include "common/matrix.hpp"

namespace qorix {

// Classes of MOs by the products of their one-orbital densities D_k = c_k c_k^T: the measure of a
// pair i, j is the sum of |(D_i D_j)(a, b)| over all elements. MO by MO from the first, an MO that
// no earlier one claimed opens a class, and every later MO still without a class whose measure
// with it exceeds the threshold joins that class. The last MO is never the one that opens a
// class: when no earlier MO claimed it, it stays in class 0.
struct DensityClasses {
  std::vector<int> class_of;      // 0..mo_count; element 0 the number of classes
  double largest_between = 0.0;   // the largest measure that joined no class
  double smallest_within = 1.0;   // the smallest measure that joined a class
};
// mos: one column of coefficients per MO (basis functions x at least mo_count).
DensityClasses density_product_classes(const Matrix& mos, std::size_t mo_count, double threshold);

}  // namespace qorix
