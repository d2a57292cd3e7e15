#pragma once
// What the tests of the sections after the composition loop share: a fresh working directory
// and the file helpers, named in the composition namespace so each test reads them plainly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "conversion/converter_test_support.hpp"
#include "test_support.hpp"

namespace qorix::composition {

using qorix::testing::read_file;
using qorix::testing::read_lines;
using qorix::testing::TempDir;
using qorix::testing::write_file;

// Converts a package output file the way the driver does (INPUT.qor and the INPUT.* set in the
// working directory); true when the files Qorix-S needs are there. The package code is the
// driver's: 18 Gaussian, 17 GAMESS.
inline bool convert_fixture(const std::filesystem::path& log, int package_code = 18) {
  namespace fs = std::filesystem;
  fs::copy_file(log, "INPUT.qor");
  qorix::testing::run_converter(package_code, log.filename().string());
  for (const char* ext : {"ao", "c", "e", "g", "o", "aa", "ab"}) {
    const std::string from = std::string("qorix.") + ext;
    if (fs::exists(from)) fs::rename(from, std::string("INPUT.") + ext);
  }
  return fs::exists("INPUT.c") && fs::exists("INPUT.e");
}

// Skips the test unless the fixture and the converter and Qorix-S programs are there.
#define QORIX_REQUIRE_CONVERTED_RUN(fixture)                                        \
  do {                                                                              \
    QORIX_REQUIRE_FIXTURE(fixture);                                                 \
    for (const char* program : {"Qorix-p11", "Qorix-S"})                            \
      if (!std::filesystem::exists(::qorix::testing::bin_dir() / program))          \
        GTEST_SKIP() << program << " is not built";                                 \
  } while (0)

// Runs the built Qorix-S in the working directory, its console going to s.txt.
inline void run_composition() {
  const std::string command =
      "\"" + (qorix::testing::bin_dir() / "Qorix-S").string() + "\" < /dev/null > s.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace qorix::composition
