#pragma once
// The narrow interface between the converter frame and the package readers. The frame runs the
// pre-scan, sizes the orbital data from its counts, opens INPUT.qor at its first record and
// calls the reader of the package code; a reader fills the arrays in place and reports every
// fault by throwing QorixError (see converter_error.hpp for the codes that stop the converter
// without an error record).
#include "common/text_reader.hpp"
#include "conversion/orbital_data.hpp"

namespace qorix::conversion {

// The DFTB+ companion file that lists the basis functions and the orbital energies.
inline constexpr const char* kDftbDetailedFile = "detailed.out";
// The DFTB+ companion file with the square overlap matrix.
inline constexpr const char* kDftbOverlapFile = "oversqr.dat";
// A DFTB+ companion file that is not there stops the conversion with its name; the driver's
// status stays and ends the run.
[[noreturn]] void dftb_file_missing(const std::string& name);

// Pre-scan of INPUT.qor (input open at its first line) for package codes 1, 18, 17, 14 and 11.
// For DFTB+ it also reads detailed.out from the working directory.
JobSummary READMOLINFO(int package_code, TextReader& input);

// Gaussian logs: package code 18, and 1 for a ZINDO run done with Gaussian.
void READGAUSSIAN(int package_code, TextReader& input, OrbitalData& data);
// GAMESS(US): package code 17.
void READGAMESS(int package_code, TextReader& input, OrbitalData& data);
// DFTB+: package code 14; INPUT.qor is the main output, the companion files are opened here.
void READDFTB(TextReader& input, OrbitalData& data);
// The suite's own text format "[Qorix Format]": package code 11.
void READTURBO(TextReader& input, OrbitalData& data);

}  // namespace qorix::conversion
