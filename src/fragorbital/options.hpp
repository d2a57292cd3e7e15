#pragma once
// The settings Qorix-FO takes from qorixpar.txt (the FO parameter record after the "Qorix-FO"
// marker, the keywords, FLIP and the mixing records) and their echo on the console.
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// Applies the records of a parameter file in file order to the options and to the spin maps of
// fragments 1..NF (table entries 1..NF must exist). FLIP notices go to the console.
void apply_parameter_records(const std::vector<std::string>& records, Options& options,
                             CalculationTable& table, TextWriter& console);
// Reads qorixpar.txt (records of 256 characters) with its console lines; a missing file keeps
// the defaults. Ends with the energy window made positive.
void read_parameter_file(Options& options, CalculationTable& table, TextWriter& console);

// The first block of the echo (threshold, shifts, energy range); the frame prints it when NF > 1.
void print_execution_parameters(TextWriter& console, const Options& options);
// The option status lines.
void print_option_status(TextWriter& console, const Options& options);

}  // namespace qorix::fragorbital
