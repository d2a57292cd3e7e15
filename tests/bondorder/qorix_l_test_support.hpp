#pragma once
// Helpers of the Qorix-L end-to-end tests: converting a fixture, running the built program in the
// temporary working directory and finding lines in its files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/converter_test_support.hpp"
#include "test_support.hpp"

namespace qorix::testing {

// Writes INPUT.qor and the status record as the driver does, runs the converter and moves its
// files into place. False when the converter is not built.
inline bool convert_fixture(const std::string& fixture, int package_code) {
  const std::filesystem::path converter = bin_dir() / "Qorix-p11";
  if (!std::filesystem::exists(converter)) return false;
  std::filesystem::copy_file(fixtures() / fixture, "INPUT.qor");
  write_file("jobstat.txt", "   1   0   0  " + std::to_string(package_code) + "   1\n" +
                                std::filesystem::path(fixture).filename().string() + "\n");
  const std::string command = converter.string() + " > p11.txt 2>&1 < /dev/null";
  if (std::system(command.c_str()) != 0) return false;
  for (const char* ext : {"c", "e", "o", "g", "aa", "ab", "ao"})
    if (std::filesystem::exists(std::string("qorix.") + ext))
      std::filesystem::rename(std::string("qorix.") + ext, std::string("INPUT.") + ext);
  std::filesystem::remove("jobstat.txt");
  return true;
}

// Runs Qorix-L in the working directory; its console goes to console.txt.
inline void run_qorix_l() {
  const std::string command = (bin_dir() / "Qorix-L").string() + " > console.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// True when the text holds the whole line.
inline bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Index of the first line that equals text, or lines.size().
inline std::size_t find_line(const std::vector<std::string>& lines, const std::string& text,
                             std::size_t from = 0) {
  for (std::size_t k = from; k < lines.size(); ++k)
    if (lines[k] == text) return k;
  return lines.size();
}

}  // namespace qorix::testing
