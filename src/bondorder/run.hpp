#pragma once
// One whole Qorix-L run in the working directory.
#include "common/fortran_format.hpp"

namespace qorix::bondorder {

// Runs every step in order; throws QorixError on a fatal condition.
void run(TextWriter& console);
// run() with the error routine around it: every failure, an allocation failure and any
// unexpected exception included, ends through ET. Returns the exit status (always 0).
int run_program();

}  // namespace qorix::bondorder
