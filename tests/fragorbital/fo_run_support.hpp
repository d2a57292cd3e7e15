#pragma once
// Running the built Qorix-FO (alone or through the driver) in the test's working directory.
#include <filesystem>
#include <string>
#include <vector>

#include "common/parameter_file.hpp"
#include "jobcontrol/job_runner.hpp"

namespace qorix::testing {

// The driver's default parameter file with the intermediate files kept after the run.
inline void write_parameter_file_keeping_files() {
  std::string text;
  for (const std::string& line : default_parameter_lines()) text += line + "\n";
  write_file("qorixpar.txt", text + "NOCLEANUP\n");
}

// Converts the fixture fo-bh3co with the driver (Qorix complex.log FO), which also runs
// Qorix-FO and Qorix-S. Returns the console text.
inline std::string run_driver_on_bh3co() {
  for (const char* name : {"complex.log", "fragm1.log", "fragm2.log"})
    std::filesystem::copy_file(fixtures() / "fo-bh3co" / name, name);
  if (!std::filesystem::exists(bin_dir() / "Qorix-L")) write_stand_in("Qorix-L", "exit 0");
  write_parameter_file_keeping_files();
  return run_program(bin_dir() / "Qorix", {"complex.log", "FO"}).output;
}

// Qorix-FO starts Qorix-S and the geometry tool from its own folder: beside a stand-in of
// either in the working directory it runs as a copy placed there.
inline std::string run_fo() {
  if (!std::filesystem::exists("Qorix-S") && !std::filesystem::exists("Qorix-p1"))
    return run_program(bin_dir() / "Qorix-FO", {}).output;
  // The copy of an earlier run is unlinked, not overwritten: the kernel may still count that
  // run's image as executing for a moment after it was reaped ("Text file busy").
  std::filesystem::remove("Qorix-FO");
  std::filesystem::copy_file(bin_dir() / "Qorix-FO", "Qorix-FO");
  return run_program(std::filesystem::current_path() / "Qorix-FO", {}).output;
}

inline std::string status_line() {
  const auto lines = read_lines("jobstat.txt");
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace qorix::testing
