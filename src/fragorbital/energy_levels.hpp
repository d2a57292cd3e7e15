#pragma once
// The energy-level files of one spin (keyword MO-FO): every FO and every MO as a short
// horizontal segment for a level diagram.
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// Qorix-FO-energies-a.dat and Qorix-MO-energies-a.dat (spin 1) or the -b files (spin 2). A file
// that cannot be created or written ends the run with its name (WriteFailure).
void write_energy_level_files(int spin, const SpinOrbitals& orbitals, float xpose,
                              TextWriter& console);

}  // namespace qorix::fragorbital
