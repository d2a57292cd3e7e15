#pragma once
// The job-control programs in the test's working directory: the built driver and job-end tool
// beside stand-ins for the other programs.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "test_support.hpp"

namespace qorix::testing {

inline std::filesystem::path built_program(const char* name) { return bin_dir() / name; }

// Copies the fake program into the working directory under each name.
inline void install_fakes(const std::vector<std::string>& names) {
  for (const auto& name : names)
    std::filesystem::copy_file(QORIX_FAKE_PROGRAM, name,
                               std::filesystem::copy_options::overwrite_existing);
}

// Every program the driver requires, as fakes.
inline void install_all_fakes() {
  install_fakes({"Qorix-p1", "Qorix-p11", "Qorix-p9", "Qorix-P8", "Qorix-FO", "Qorix-L", "Qorix-S"});
}

inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last line of chain.log, the stand-ins' record of the programs started; empty when none
// was.
inline std::string last_step() {
  const auto chain = read_lines("chain.log");
  return chain.empty() ? std::string() : chain.back();
}

inline int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The line the driver ends with when a signal stopped the job.
inline std::string stop_line(int signal) {
  return " The job was stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) + ").";
}

inline void touch(const std::vector<std::string>& names) {
  for (const auto& name : names) write_file(name, name + "\n");
}

}  // namespace qorix::testing
