/*
 * Sorts the molecule's MOs into symmetry types by comparing their one-orbital densities, and
 * stores the class numbers and made-up labels in the SymmetryTypes.
 */
#include "fragorbital/densymm.hpp"

#include <string>

#include "common/density_classes.hpp"
#include "common/error.hpp"
#include "fragorbital/error_exit.hpp"

namespace qorix::fragorbital {

void DENSYMM(TextWriter& console, TextWriter& report, int spin, SymmetryTypes& types,
             const Matrix& mos, std::size_t mo_count) {
  console.end_line();
  console.write_free("Trying to identify orbital symmetry...");
  report.end_line();
  DensityClasses classes = density_product_classes(mos, mo_count, 1e-9);
  // Element 0 holds the class count; it is read before the vector is moved away.
  const int count = classes.class_of[0];
  // Tested before types is touched, so on this error the caller's index and labels remain as they
  // were.
  if (count > kMaxSymmetryTypes) throw QorixError(kErrSymmetryTypes, "");
  types.index = std::move(classes.class_of);
  report.write_free(static_cast<long long>(count));
  report.write_free("D*D max=", classes.largest_between);
  report.write_free("D*D min=", classes.smallest_within);
  types.labels.clear();
  for (int t = 1; t <= count; ++t) types.labels.push_back((spin == 1 ? "alp" : "bet") + fmt::I(t, 2));
}

}  // namespace qorix::fragorbital
