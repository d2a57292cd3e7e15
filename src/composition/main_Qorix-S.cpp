// Qorix-S: the composition of every MO by fragments, atoms, basis functions and shells.
#include "common/matrix.hpp"
#include "composition/run.hpp"
#include "platform/lifetime.hpp"

int main(int /*argc*/, char** argv) {
  qorix::start_blas(qorix::BlasStart::kOneThread);
  qorix::platform::begin_program(argv[0]);
  qorix::platform::end_program(qorix::composition::run_program());
}
