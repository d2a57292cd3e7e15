#pragma once
// Reader of the orbital sections of a Gaussian formatted checkpoint file. No step of the
// converter calls it; it stays beside the package readers for checkpoint input.
#include "common/text_reader.hpp"
#include "conversion/orbital_data.hpp"

namespace qorix::conversion {

// Reads the open file to its end and closes it. A line holding "MO coefficients" (spin set 1 for
// "Alpha MO coefficients", 2 for "Beta MO coefficients", else the spin set of the section before)
// is followed by NBF x NMO coefficients, MO after MO with the basis function inner; a line
// holding "Orbital Energies" ("Alpha ..." or "Beta ...") by NMO energies in hartree. Values stand
// five to a line in 16-column fields. A short section, a field that is not a number or a value
// that its intermediate record cannot hold stops the converter with a message naming the file and
// line.
void READG03(TextReader& file, OrbitalData& data);

}  // namespace qorix::conversion
