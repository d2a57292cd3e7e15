#pragma once
// The spin density table (unrestricted runs) and the gross population table (shell breakdown
// on, fragments larger than single basis functions), both from the shell populations that the
// composition loop summed over the occupied MOs.
#include "composition/run_state.hpp"

namespace qorix::composition {

void write_spin_density_table(const RunState& state, TextWriter& report);
void write_gross_population_table(const RunState& state, TextWriter& report);

}  // namespace qorix::composition
