#pragma once
// The narrow interface between the converter frame and the package readers. The frame runs the
// pre-scan, sizes the orbital data from its counts, opens INPUT.qor at its first record and
// calls the reader of the package code; a reader fills the arrays in place and reports every
// fault by throwing QorixError (see converter_error.hpp for the codes that stop the converter
// without an error record).
#include "common/text_reader.hpp"
#include "conversion/intermediate_writer.hpp"
#include "conversion/line_buffer.hpp"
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

// Where a reader that does not hold the large matrices hands them on, a run of records at a time
// (see RecordStream): each printout of a matrix restarts its file, so the last one printed wins.
// A matrix the package does not print leaves its file unstarted.
struct StreamedMatrices {
  RecordStream& coefficients;  // INPUT.c, after its header
  RecordStream& overlap;       // INPUT.o: the strict upper triangle, row by row
};

// Gaussian logs: package code 18, and 1 for a ZINDO run done with Gaussian. Fills the small
// arrays of the data (made with Matrices::kStreamed) and streams the matrices.
void READGAUSSIAN(int package_code, TextReader& input, OrbitalData& data, StreamedMatrices out);
// GAMESS(US): package code 17. Streams the matrices as READGAUSSIAN does.
void READGAMESS(int package_code, TextReader& input, OrbitalData& data, StreamedMatrices out);
// DFTB+: package code 14; INPUT.qor is the main output, the companion files are opened here.
void READDFTB(TextReader& input, OrbitalData& data);
// The suite's own text format "[Qorix Format]": package code 11. Its layout is read and checked
// in own_format_layout.hpp, for the pre-scan and for this reader alike.
void READTURBO(TextReader& input, OrbitalData& data);

}  // namespace qorix::conversion
