// Qorix-S: the composition of every MO by fragments, atoms, basis functions and shells.
#include "composition/run.hpp"
#include "platform/process.hpp"

int main(int /*argc*/, char** argv) {
  qorix::platform::init_program_location(argv[0]);
  return qorix::composition::run_program();
}
