#pragma once
// The sections that follow the composition loop: population tables, energies and gaps,
// composition summary, DOS files, natural populations and the attribute file; then the cube
// scripts after the report is closed.
#include "composition/run_state.hpp"

namespace qorix::composition {

// Runs after the composition loop, while the report is still open.
void write_population_outputs(const Calculation& calculation, const Fragments& fragments,
                              const LoopResults& results, Outputs& outputs);
// Whether the run writes the cube scripts (Gaussian, CUBE on, every basis function a fragment).
bool writes_cube_scripts(const Calculation& calculation, const Options& options,
                         const Fragments& fragments);
// Runs after the report has been closed.
void write_cube_scripts(const Calculation& calculation, const Options& options,
                        const Fragments& fragments);

}  // namespace qorix::composition
