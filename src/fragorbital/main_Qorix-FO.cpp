// Qorix-FO: the molecule's MOs in the basis of its fragments' MOs.
#include "common/matrix.hpp"
#include "fragorbital/run.hpp"
#include "platform/lifetime.hpp"

int main(int /*argc*/, char** argv) {
  qorix::start_blas(qorix::BlasStart::kAllThreads);
  qorix::platform::begin_program(argv[0]);
  qorix::platform::end_program(qorix::fragorbital::run_program());
}
