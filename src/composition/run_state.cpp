#include "composition/run_state.hpp"

#include <utility>

namespace qorix::composition {

int RunState::pair_number(int a, int b) const {
  if (a > b) std::swap(a, b);
  return (a - 1) * nf - (a - 1) * a / 2 + (b - a);
}

}  // namespace qorix::composition
