/*
 * Numbers the fragment pairs and sizes and clears the sums that the MO loop builds up.
 */
#include "composition/run_state.hpp"

#include <utility>

namespace qorix::composition {

// The order of a and b does not matter. With nf = 4, (4,2) becomes (2,4): 4 - 1 + 2 = 5.
int Fragments::pair_number(int a, int b) const {
  if (a > b) std::swap(a, b);
  return (a - 1) * nf - (a - 1) * a / 2 + (b - a);
}

void LoopResults::start(int mo_count, int fragment_count, int shell_types) {
  nmo = mo_count;
  nf = fragment_count;
  nsh = shell_types;
  const auto n = static_cast<std::size_t>(fragment_count);
  // One slot beyond the shells holds the gross fraction; both spins get room even in a restricted
  // run.
  shell_populations.assign(n * static_cast<std::size_t>(shell_types + 1) * 2, 0.0);
  beta_lumo_composition.assign(n, 0.0);
  beta_lumo_filled = false;
}

}  // namespace qorix::composition
