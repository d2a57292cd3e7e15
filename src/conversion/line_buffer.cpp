#include "conversion/line_buffer.hpp"

#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"

namespace qorix::conversion {

void PackageLines::require_next(std::string_view section) {
  if (next()) return;
  stop_keep_status(" The file " + file_name_ + " ends inside the " + std::string(section) +
                       " after line " + std::to_string(reader_.line_number()) + ".",
                   file_name_, reader_.line_number());
}

long long PackageLines::int_at(int first, int last) const {
  // Blanks in a number field are ignored, so the padding need not be looked at.
  auto value = parse_int_field(columns(text_, first, last));
  if (!value) fail("no integer in columns " + std::to_string(first) + "-" + std::to_string(last));
  return *value;
}

double PackageLines::real_at(int first, int last, int implied_decimals) const {
  auto value = parse_real_field(columns(text_, first, last), implied_decimals);
  if (!value) fail("no number in columns " + std::to_string(first) + "-" + std::to_string(last));
  return *value;
}

void PackageLines::fail(std::string_view what) const {
  stop_keep_status(" Line " + std::to_string(reader_.line_number()) + " of " + file_name_ +
                       " cannot be read: " + std::string(what) + ".\n " +
                       std::string(fmt::trim_right(line())),
                   file_name_, reader_.line_number());
}

}  // namespace qorix::conversion
