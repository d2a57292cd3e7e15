#include "common/density_classes.hpp"

#include <algorithm>
#include <cmath>

namespace qorix {

DensityClasses density_product_classes(const Matrix& mos, std::size_t mo_count, double threshold) {
  // D_i D_j = c_i (c_i . c_j) c_j^T, so its absolute element sum is |c_i . c_j| times the
  // absolute coefficient sums of both MOs: one product C^T C gives every pair.
  const std::size_t nbf = mos.rows();
  Matrix dots(mo_count, mo_count);
  if (mo_count > 0 && nbf > 0)
    syrk_raw(Op::kTranspose, mo_count, nbf, 1.0, mos.data(), nbf, 0.0, dots.data(), mo_count);
  std::vector<double> absolute_sum(mo_count + 1, 0.0);
  for (std::size_t k = 1; k <= mo_count; ++k) {
    const double* c = mos.column(k);
    for (std::size_t mu = 0; mu < nbf; ++mu) absolute_sum[k] += std::fabs(c[mu]);
  }
  DensityClasses classes;
  classes.class_of.assign(mo_count + 1, 0);
  for (std::size_t i = 1; i < mo_count; ++i) {
    if (classes.class_of[i] != 0) continue;
    const int opened = ++classes.class_of[0];
    classes.class_of[i] = opened;
    for (std::size_t j = i + 1; j <= mo_count; ++j) {
      if (classes.class_of[j] != 0) continue;
      const double measure = std::fabs(dots(i, j)) * absolute_sum[i] * absolute_sum[j];
      if (measure > threshold) {
        classes.class_of[j] = opened;
        classes.smallest_within = std::min(classes.smallest_within, measure);
      } else {
        classes.largest_between = std::max(classes.largest_between, measure);
      }
    }
  }
  return classes;
}

}  // namespace qorix
