#pragma once
// One whole Qorix-FO run in the working directory.
#include "fragorbital/run_state.hpp"

namespace qorix::fragorbital {

// Every step of a run, in order; throws QorixError on a fatal condition.
void run(Outputs& out);
// run() with the error routine around it: every failure ends through ET. Returns the exit
// status (always 0).
int run_program();

}  // namespace qorix::fragorbital
