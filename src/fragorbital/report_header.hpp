#pragma once
// The head of every Qorix-FO report: revision, creation line, package, the titles of INPUT.c and
// the table of the molecule and its fragments.
#include "common/fortran_format.hpp"
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// One blank and the package name; the line stays open.
void PACKAGE(TextWriter& target, int package_code);
void HEADER(TextWriter& target, float revision, int package_code, int overlap_mode,
            const CalculationTable& table);

}  // namespace qorix::fragorbital
