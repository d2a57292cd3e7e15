#include "jobcontrol/driver.hpp"
#include "jobcontrol/program_main.hpp"

int main(int argc, char** argv) {
  return qorix::jobcontrol::run_program_main(
      argc, argv, [&] { return qorix::jobcontrol::QORIX(argc, argv); }, qorix::jobcontrol::ET);
}
