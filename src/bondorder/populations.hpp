#pragma once
// Gross populations of the fragments or atoms and of the basis functions.
#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"

namespace qorix::bondorder {

// The gross population tables (Mulliken, and Lowdin when the Lowdin flag is 1) and, for atoms of
// an open-shell run, the spin sections of the attribute file.
void MOPRNT(TextWriter& report, TextWriter& attributes, int lowdin_flag, int density_spins,
            const Fragments& fragments, const FragmentResults& results);

}  // namespace qorix::bondorder
