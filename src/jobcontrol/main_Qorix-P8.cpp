/*
 * Runs QORIXP8 in the shared program frame, with ET receiving any failure.
 */
#include "jobcontrol/program_main.hpp"
#include "jobcontrol/stand_in_converter.hpp"

int main(int argc, char** argv) {
  return qorix::jobcontrol::run_program_main(argc, argv, qorix::standin::QORIXP8,
                                             qorix::standin::ET);
}
