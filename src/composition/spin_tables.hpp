#pragma once
// The spin density table (unrestricted runs) and the gross population table (shell breakdown
// on, fragments larger than single basis functions), both from the shell populations that the
// composition loop summed over the occupied MOs.
#include "composition/run_state.hpp"

namespace qorix::composition {

void write_spin_density_table(const Calculation& calculation, const Fragments& fragments,
                              const LoopResults& results, TextWriter& report);
void write_gross_population_table(const Calculation& calculation, const Fragments& fragments,
                                  const LoopResults& results, TextWriter& report);

}  // namespace qorix::composition
