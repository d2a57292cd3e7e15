/*
 * Runs QORIXP9 in the shared frame; returning void, it exits with 0.
 */
#include "jobcontrol/job_end.hpp"
#include "jobcontrol/program_main.hpp"

int main(int argc, char** argv) {
  return qorix::jobcontrol::run_program_main(argc, argv, qorix::jobend::QORIXP9,
                                             qorix::jobend::ET);
}
