// Qorix-S: the composition of every MO by fragments, atoms, basis functions and shells.
#include "common/matrix.hpp"
#include "composition/run.hpp"
#include "platform/process.hpp"

int main(int /*argc*/, char** argv) {
  qorix::platform::init_program_location(argv[0]);
  // The Mulliken products of the MO panels are the one dense work of the run: BLAS may use
  // every core for them (its workers fall asleep while the next panel is read).
  qorix::use_all_blas_threads();
  return qorix::composition::run_program();
}
