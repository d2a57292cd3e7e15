/*
 * Turns the text files that pass between the programs into vectors and column-major blocks, and
 * answers a fault with a QorixError that names the file. The shared state is the position in one
 * TextReader: open_intermediate fills it, a FreeFormatReader wraps it, and each read carries on
 * where the one before stopped. The small readers (read_finite, read_finite_per_record,
 * read_integers) turn a failed read into an error, so the routines built on them handle values
 * only. Order matters: the header comes first because its counts size the later reads, and
 * check_no_surplus comes last because it consumes the records it looks at.
 */
#include "common/intermediate_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"
#include "platform/files.hpp"

namespace qorix {
namespace {

[[noreturn]] void not_finite(const std::string& name, const FreeFormatReader& reader) {
  throw QorixError(kErrFormat,
                   "\nThe file " + name + " is unreadable (line " +
                       std::to_string(reader.line_number()) +
                       ": a value that is not a finite number below 1E+100).",
                   name, reader.line_number());
}

// Takes the line as an argument rather than from a reader, because a fault in record 6 is raised
// only after record 7 has been read.
[[noreturn]] void header_fault(const std::string& name, long line, const std::string& what) {
  throw QorixError(kErrFormat,
                   "\nThe file " + name + " holds " + what + " (line " + std::to_string(line) + ").",
                   name, line);
}

// The smallest magnitude that rounds to no finite float: the largest float, 2^128 - 2^104, and
// half a unit in its last place (that tie rounds to the even 2^128). A value below it rounds to a
// finite float, also one a little above the largest. The test stays in double precision, since
// converting a value beyond the range of float is undefined.
constexpr double kFloatOverflow = 0x1p128 - 0x1p103;
// Stops the build where float lacks the 24-bit significand that kFloatOverflow is derived from:
// the spacing at the top of its range is 2^104, so half a unit is 2^103.
static_assert(static_cast<double>(std::numeric_limits<float>::max()) == 0x1p128 - 0x1p104);

// Values read at a time into a panel when a block does not fill whole columns of its matrix.
constexpr std::size_t kPanelValues = std::size_t{1} << 21;

}  // namespace

bool open_intermediate(TextReader& file, const std::string& name, const MissingFile& missing) {
  file = TextReader(name);
  if (file.is_open()) return true;
  if (missing.allowed && platform::file_state(name) == platform::FileState::kMissing) return false;
  throw QorixError(kErrFileMissing,
                   "\n" + (missing.line.empty() ? "The file " + name + " cannot be read." : missing.line),
                   name);
}

void unreadable_file(const std::string& name, const FreeFormatReader& reader) {
  throw QorixError(kErrFormat,
                   "\nThe file " + name + " is short or unreadable (line " +
                       std::to_string(reader.line_number()) + ": " + reader.error() + ").",
                   name, reader.line_number());
}

void short_file(const std::string& name, long line) {
  throw QorixError(kErrFormat,
                   "\nThe file " + name + " is short (line " + std::to_string(line) + ": end of file).",
                   name, line);
}

void check_room(const std::string& name, std::uintmax_t bytes, std::uintmax_t values) {
  // n values need at least 2n - 1 bytes, since the last line end may be absent: the 5 bytes of
  // three one-digit records give 5 / 2 + 1 = 3. Halving the bytes instead of doubling the values
  // keeps a huge count from overflowing. The bound is only a lower one, so a file that passes can
  // still turn out short in the reads.
  if (values == 0 || bytes / 2 + 1 >= values) return;
  throw QorixError(kErrFormat,
                   "\nThe file " + name + " is short: its " + std::to_string(bytes) +
                       " bytes cannot hold the " + std::to_string(values) +
                       " values its counts call for.",
                   name);
}

void check_no_surplus(TextReader& file, const std::string& name, std::uintmax_t to_come) {
  std::string_view record;
  while (file.next(record)) {
    // A record of nothing but blanks, tabs and commas holds no value, so it neither uses up
    // to_come nor counts as surplus. With to_come = 2 and three value records left, the third one
    // raises the error.
    if (record.find_first_not_of(" \t,") == std::string_view::npos) continue;
    if (to_come > 0) {
      --to_come;
      continue;
    }
    // The counts of a calculation's files stand in its INPUT.c, numbered as they are.
    const std::string header =
        files::kCoefficients + name.substr(name.find_last_not_of("0123456789") + 1);
    throw QorixError(kErrFormat,
                     "\nThe file " + name + " holds more records than " +
                         (header == name ? std::string("the counts of its header")
                                         : "the counts in " + header) +
                         " call for (line " + std::to_string(file.line_number()) +
                         ": the first surplus record).",
                     name, file.line_number());
  }
}

void read_finite(FreeFormatReader& reader, std::span<double> values, const std::string& name) {
  if (!reader.read(values)) unreadable_file(name, reader);
  // The range test runs after the whole span has been read, so the line reported is the reader's
  // line at the end of that read.
  for (double value : values)
    if (!within_file_range(value)) not_finite(name, reader);
}

void check_precision(FreeFormatReader& reader, double value, const std::string& name,
                     Precision precision) {
  // The negated comparison also refuses NaN, for which every ordered comparison is false.
  if (precision == Precision::kSingle && !(std::fabs(value) < kFloatOverflow))
    throw QorixError(kErrFormat,
                     "\nThe file " + name + " is unreadable (line " +
                         std::to_string(reader.line_number()) +
                         ": a value that is not a finite number within single precision, at most "
                         "3.4028235E+38 after rounding).",
                     name, reader.line_number());
}

void read_finite_per_record(FreeFormatReader& reader, std::span<double> values,
                            const std::string& name) {
  if (reader.read_per_record(values, true)) return;
  // A false return covers both kinds of failure. non_finite() has to be asked first, because
  // unreadable_file does not return and would word an out-of-range value as a short or unreadable
  // file.
  if (reader.non_finite()) not_finite(name, reader);
  unreadable_file(name, reader);
}

void read_integers(FreeFormatReader& reader, std::span<int> values, const std::string& name) {
  if (!reader.read(values)) unreadable_file(name, reader);
}

CoefficientHeader read_coefficient_header(FreeFormatReader& in, const std::string& name,
                                          const HeaderRules& rules) {
  CoefficientHeader header;
  for (std::string& title : header.titles)
    if (!in.read_record(title, rules.title_length)) unreadable_file(name, in);
  double revision = 0;
  read_finite(in, revision, name);
  // Has to precede the cast below, which is undefined for a double beyond the range of float.
  check_precision(in, revision, name, Precision::kSingle);
  header.revision = static_cast<float>(revision);
  // Both sides are float on purpose: 6.52 read as a double differs from 6.52f, but once rounded to
  // float the two are equal, so the exact rule can match.
  if (rules.revision == RevisionRule::kExactly ? header.revision != rules.required_revision
                                               : header.revision < rules.required_revision)
    throw QorixError(kErrFormat, "", name, in.line_number());
  int record6[3] = {};
  read_integers(in, std::span<int>(record6, 3), name);
  // Kept now because reading record 7 moves the reader's line on, while the spin-set count is
  // checked only after that.
  const long line6 = in.line_number();
  header.overlap_mode = record6[0];
  header.spin_sets = record6[1];
  header.package_code = record6[2];
  int record7[7] = {};
  read_integers(in, std::span<int>(record7, 7), name);
  header.record7_line = in.line_number();
  header.nbf = record7[0];
  header.nmo = record7[1];
  // Record 7 alternates the two kinds of count: occupied alpha, removed alpha, occupied beta,
  // removed beta.
  header.occupied = {record7[2], record7[4]};
  header.removed_core = {record7[3], record7[5]};
  header.charge = record7[6];
  if (header.spin_sets != 1 && header.spin_sets != 2)
    header_fault(name, line6, "a spin-set count other than 1 and 2");
  if (header.nbf < 1 || header.nmo < 1 || (rules.mos_within_basis && header.nmo > header.nbf))
    header_fault(name, header.record7_line,
                 "counts of basis functions and MOs that do not fit together");
  for (int count : {record7[2], record7[3], record7[4], record7[5]})
    if (count < 0 || count > header.nmo)
      header_fault(name, header.record7_line,
                   "an occupied or removed-core orbital count outside 0.." +
                       std::to_string(header.nmo));
  // The counts are known to be positive here, so the casts cannot wrap, and they keep the product
  // out of int: 50000 x 50000 is 2.5E+9, above the int limit of 2147483647. The size includes the
  // header records, which only makes the test more lenient.
  check_room(name, in.reader().size(),
             static_cast<std::uintmax_t>(header.nbf) * static_cast<std::uintmax_t>(header.nmo) *
                 static_cast<std::uintmax_t>(header.spin_sets));
  return header;
}

void read_block(FreeFormatReader& in, const std::string& name, std::size_t rows,
                std::size_t columns, double* block, std::size_t ld) {
  if (rows == 0 || columns == 0) return;
  // Without a gap between columns the block is one contiguous run, so the values go straight to
  // their place with no buffer.
  if (ld == rows) {
    read_finite_per_record(in, std::span<double>(block, rows * columns), name);
    return;
  }
  // Whole columns only, as many as fit in 2^21 values: 3000 rows give 2097152 / 3000 = 699
  // columns, so 2000 columns are read as 699, 699 and 602. A column longer than a panel gives 0,
  // which the clamp raises to 1 so that the loop advances. The early return keeps the divisor and
  // the clamp's upper bound above zero.
  const std::size_t panel_columns = std::clamp<std::size_t>(kPanelValues / rows, 1, columns);
  std::vector<double> panel(rows * panel_columns);
  for (std::size_t first = 0; first < columns; first += panel_columns) {
    const std::size_t width = std::min(panel_columns, columns - first);
    read_finite_per_record(in, std::span<double>(panel.data(), rows * width), name);
    for (std::size_t j = 0; j < width; ++j)
      std::copy_n(panel.data() + j * rows, rows, block + (first + j) * ld);
  }
}

void read_overlap_triangle(TextReader& file, const std::string& name, std::size_t n,
                           double* block, std::size_t ld) {
  if (n == 0) return;
  const std::size_t count = n * (n - 1) / 2;
  check_room(name, file.size(), count);
  FreeFormatReader in(file);
  if (ld == n) {
    // The values are read packed into the matrix's own memory from its second element on; then
    // each row moves, the last one first, to the lower part of its column (always forward, never
    // over a row still to move).
    read_finite_per_record(in, std::span<double>(block + 1, count), name);
    // `packed` starts one past the last value and steps back by each row's length. For n = 4 the
    // six values fill elements 1 to 6: row 2 moves from 6 to 11, row 1 from 4-5 to 6-7, and row 0
    // already stands at 1-3. Source and target can overlap, hence memmove.
    std::size_t packed = 1 + count;
    for (std::size_t i = n; i-- > 0;) {
      packed -= n - 1 - i;
      std::memmove(block + i * n + i + 1, block + packed, (n - 1 - i) * sizeof(double));
    }
  } else {
    std::vector<double> packed(count);
    read_finite_per_record(in, std::span<double>(packed), name);
    const double* row = packed.data();
    // Row i of the upper triangle becomes column i below the diagonal, which is the same set of
    // elements by symmetry. The last row has no values and is left out.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      std::copy_n(row, n - 1 - i, block + i * ld + i + 1);
      row += n - 1 - i;
    }
  }
  // Comes after the moves, because the in-place path leaves packed values on the diagonal (element
  // 5 for n = 4) and above it. The mirror copy then overwrites those above.
  for (std::size_t i = 0; i < n; ++i) block[i * ld + i] = 1.0;
  mirror_triangle(Triangle::kLower, n, block, ld);
  check_no_surplus(file, name);
}

std::vector<std::string> read_first_words(TextReader& file, const std::string& name,
                                          std::size_t count, std::size_t length) {
  FreeFormatReader in(file);
  std::vector<std::string> words(count);
  std::string word;
  for (std::string& entry : words) {
    if (!in.read_word(word, length)) unreadable_file(name, in);
    // Padding gives entries of equal width, so callers can compare or print them without looking
    // at their length.
    entry = fmt::left_justify(word, static_cast<int>(length));
  }
  check_no_surplus(file, name);
  return words;
}

std::vector<int> read_numbered_integers(FreeFormatReader& in, const std::string& name,
                                        std::size_t count, const IndexFault& fault) {
  std::vector<int> values(count);
  for (std::size_t i = 1; i <= count; ++i) {
    int pair[2] = {};
    read_integers(in, std::span<int>(pair, 2), name);
    // Catches a gap, a repeat and a swap alike: running numbers 1, 2, 4 fail at the third record,
    // where 3 is due.
    if (pair[0] != static_cast<long long>(i))
      throw QorixError(fault.code, fault.line, name, in.line_number());
    values[i - 1] = pair[1];
  }
  check_no_surplus(in.reader(), name);
  return values;
}

std::vector<double> read_orbital_energies(
    FreeFormatReader& in, const std::string& name, std::size_t count, int code,
    const std::function<std::string(int expected, long long read)>& line_for,
    Precision precision) {
  std::vector<double> energies(count);
  for (std::size_t i = 1; i <= count; ++i) {
    double record[2] = {0.0, 0.0};
    read_finite(in, record, name);
    check_precision(in, record[1], name, precision);
    // The index is read as a real together with its energy, so 3.0 passes for 3 while 2.5 matches
    // no place. The message gets the index cut to an integer.
    if (record[0] != static_cast<double>(i))
      throw QorixError(code, line_for(static_cast<int>(i), static_cast<long long>(record[0])), name,
                       in.line_number());
    energies[i - 1] = record[1];
  }
  return energies;
}

std::vector<std::string> read_records(TextReader& file, const std::string& name,
                                      std::size_t count, std::size_t length) {
  std::vector<std::string> records(count);
  std::string_view record;
  for (std::string& entry : records) {
    // The record that is absent would have been the one after the last line read, hence the + 1.
    if (!file.next(record)) short_file(name, file.line_number() + 1);
    // Copies the text out of the view, which the next read may replace. A record shorter than
    // `length` keeps its own length, without the padding that read_first_words adds.
    entry.assign(record.substr(0, std::min(length, record.size())));
  }
  return records;
}

}  // namespace qorix
