#pragma once
// One whole Qorix-S run in the working directory.
#include "composition/run_state.hpp"

namespace qorix::composition {

// Runs every step; throws QorixError on a fatal condition.
void run(RunState& state);
// run() with the error routine around it: every failure ends through ET. Returns the exit
// status (always 0).
int run_program();

}  // namespace qorix::composition
