#pragma once
// The option vector of Qorix-L: its defaults, the keywords of the parameter file and the echo on
// the console.
#include <string>
#include <vector>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"

namespace qorix::bondorder {

// Fragments above this count make the multi-center tables too large to print.
inline constexpr int kMaxMultiCenterFragments = 300;
// Above this many basis functions the Lowdin analysis runs only on request.
inline constexpr int kMaxDefaultLowdinBasis = 500;

// Defaults from the header, then the parameter file (missing: defaults), then the adjustments.
void read_options(const Header& header, Options& options);
// The same for given parameter-file records (each cut to 128 characters here).
void read_options(const Header& header, Options& options, const std::vector<std::string>& records);

// The echo's head, printed before the fragment map is read.
void print_option_echo_head(TextWriter& console, const Header& header, const Options& options);
// The rest of the echo, once the fragment count is known (sets the multi-center order to 0 above
// 300 fragments), then the pause and an empty line.
void print_option_echo_rest(TextWriter& console, const Header& header, int fragment_count,
                            Options& options);

}  // namespace qorix::bondorder
