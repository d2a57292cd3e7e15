#pragma once
// What the tests of the sections after the composition loop share: a fresh working directory
// and the file helpers, named in the composition namespace so each test reads them plainly.
#include "conversion/converter_test_support.hpp"
#include "test_support.hpp"

namespace qorix::composition {

using qorix::testing::read_file;
using qorix::testing::read_lines;
using qorix::testing::TempDir;
using qorix::testing::write_file;

}  // namespace qorix::composition
