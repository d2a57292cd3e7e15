#pragma once
// The head of the Qorix-L report.
#include <string>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"

namespace qorix::bondorder {

// The report's name for a package code ("unidentified package" for a code it does not know).
std::string package_name(int package_code);

// Revision, package, spin model and population method, the title records of INPUT.c, the counts,
// the creation date and the fragment description (with the INPUT.s03 labels for user fragments;
// a missing INPUT.s03 only ends the head early, after a console message).
void HEADER(TextWriter& report, TextWriter& console, const Header& header, const Options& options,
            const Fragments& fragments);

}  // namespace qorix::bondorder
