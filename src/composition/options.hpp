#pragma once
// The keywords Qorix-S takes from qorixpar.txt and their echo on the console.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {

// Applies the keyword tests to the records in file order; a record holding "#" is skipped and a
// later match overrides an earlier one.
void scan_option_lines(const std::vector<std::string>& records, Options& options);
// Reads qorixpar.txt (records cut to 128 characters) when present; a missing file leaves the options.
void scan_parameter_file(Options& options);
// The echo lines, header first.
std::vector<std::string> option_echo(const Options& options);
void print_option_echo(TextWriter& console, const Options& options);

}  // namespace qorix::composition
