// Test helper: leader <suite folder> <output file> <mode>
// Begins as the suite's programs do, leads a job and runs the test child from the suite folder as
// a step ("Qorix-Child.exe <output file> <mode>"); ends with 0 when the step ended cleanly.
#include <string>

#include "platform/job.hpp"
#include "platform/lifetime.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
  if (argc < 4) return 99;
  qorix::platform::begin_program(argv[0]);
  qorix::platform::become_job_driver();
  qorix::platform::set_program_folder(argv[1]);
  const auto end =
      qorix::platform::start_job_step(std::string("Qorix-Child.exe ") + argv[2] + " " + argv[3]);
  return end.exited_cleanly() ? 0 : 1;
}
