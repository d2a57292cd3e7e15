// Qorix-L: bond orders, valences and populations of the fragments or atoms of a calculation.
#include "bondorder/run.hpp"
#include "common/matrix.hpp"
#include "platform/lifetime.hpp"

int main(int /*argc*/, char** argv) {
  // The dense products of thousands of basis functions dominate the run; the programs of the
  // suite run one at a time, so BLAS may use every allowed thread.
  qorix::start_blas(qorix::BlasStart::kAllThreads);
  qorix::platform::begin_program(argv[0]);
  qorix::platform::end_program(qorix::bondorder::run_program());
}
