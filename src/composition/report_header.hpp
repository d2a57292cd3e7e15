#pragma once
// Output base name, the report and HTML report files and their headers.
#include <string>

#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {

// The files the composition loop reads forward, and the HTML report it writes.
struct LoopFiles {
  TextReader coefficients;  // INPUT.c, at the first MO coefficient
  TextReader energies;      // INPUT.e, after its two total-energy records
  TextReader symmetry;      // INPUT.g
  TextWriter html;          // open only for the HTML report (Fragments::html)
};

std::string output_base_name(int method, int fragment_mode, int nf);
const char* package_name(int package_code);

// Opens the report, INPUT.g, INPUT.e and the HTML report, and writes the headers, the fragment
// description, the master-mode listing and the heading of the composition table.
void write_report_header(const Calculation& calculation, const Options& options,
                         const Fragments& fragments, Outputs& outputs, LoopFiles& files);

}  // namespace qorix::composition
