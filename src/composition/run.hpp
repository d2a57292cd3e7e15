#pragma once
// One whole Qorix-S run in the working directory.
#include "composition/run_state.hpp"

namespace qorix::composition {

// The parts of one run, owned by the program and handed to each step as far as it needs them.
struct RunParts {
  Options options;
  Calculation calculation;
  Fragments fragments;
  LoopResults results;
  Outputs outputs;  // the console is set by the caller
};

// Runs every step; throws QorixError on a fatal condition.
void run(RunParts& parts);
// run() with the error routine around it: every failure ends through ET. Returns the exit
// status (always 0).
int run_program();

}  // namespace qorix::composition
