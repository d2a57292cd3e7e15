#pragma once
// The driver Qorix: takes the output file, converts it (and the fragment output files in FO
// mode) and runs the analysis programs in their order, then lets the job-end tool report.
#include "common/error.hpp"
#include "jobcontrol/run_values.hpp"

namespace qorix::jobcontrol {

// Returns the exit status: 0 only for a job that ends in "Normal Termination" (or would, had
// the final job-end run not been switched off), non-zero after any failure.
int QORIX(int argc, char** argv);

// The parameter-file step: creates qorixpar.txt when needed and reads the driver's keywords.
void read_driver_keywords(RunValues& run);

// Conversion loop and program chain, after the start-up and the parameter-file step; returns
// the exit status as QORIX does.
int run_job(RunValues& run);

// The driver's error routine: the message on the console, and an orderly end.
void ET(const QorixError& error);

}  // namespace qorix::jobcontrol
