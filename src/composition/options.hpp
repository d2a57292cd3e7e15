#pragma once
// The keywords Qorix-S takes from qorixpar.txt and their echo on the console.
#include <array>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"

namespace qorix::composition {

using OptionVector = std::array<int, 15>;  // slots 1..14

// Applies the keyword tests to the records in file order; a record holding "#" is skipped and a
// later match overrides an earlier one.
void scan_option_lines(const std::vector<std::string>& records, OptionVector& opts);
// Reads qorixpar.txt (records cut to 128 characters) when present; a missing file leaves opts.
void scan_parameter_file(OptionVector& opts);
// The echo lines, header first.
std::vector<std::string> option_echo(const OptionVector& opts);
void print_option_echo(TextWriter& console, const OptionVector& opts);

}  // namespace qorix::composition
