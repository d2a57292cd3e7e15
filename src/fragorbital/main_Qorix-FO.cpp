// Qorix-FO: the molecule's MOs in the basis of its fragments' MOs.
#include "fragorbital/run.hpp"
#include "platform/process.hpp"

int main(int /*argc*/, char** argv) {
  qorix::platform::init_program_location(argv[0]);
  return qorix::fragorbital::run_program();
}
