#pragma once
// Running the converter the way the driver does: INPUT.qor and jobstat.txt in a fresh working
// directory, then Qorix-p11, then a look at the files it left.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace qorix::testing {

// Writes the driver's status record (status 1) for the package code and runs Qorix-p11 in the
// current directory, with no standard input. Returns the console text.
inline std::string run_converter(int package_code, const std::string& file_name = "test.log") {
  write_file("jobstat.txt", "   1   0   0" + std::string(package_code < 10 ? "   " : "  ") +
                                std::to_string(package_code) + "   1\n" + file_name + "\n");
  const std::string command =
      "\"" + (bin_dir() / "Qorix-p11").string() + "\" < /dev/null > console.txt 2>&1";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0) << command;
  return read_file("console.txt");
}

// The lines of a text file, without their line ends.
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::string text = read_file(path), line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace qorix::testing
