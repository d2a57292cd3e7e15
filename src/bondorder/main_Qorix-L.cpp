// Qorix-L: bond orders, valences and populations of the fragments or atoms of a calculation.
#include "bondorder/run.hpp"
#include "common/matrix.hpp"
#include "platform/process.hpp"

int main(int /*argc*/, char** argv) {
  qorix::platform::init_program_location(argv[0]);
  // The dense products of thousands of basis functions dominate the run; the programs of the
  // suite run one at a time, so BLAS may use every core.
  qorix::use_all_blas_threads();
  return qorix::bondorder::run_program();
}
