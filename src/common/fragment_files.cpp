/*
 * Writes and reads two line-oriented text files: a map that gives each basis function its owner,
 * and a table that describes the fragments with two records apiece. The writers lay out fixed
 * columns, while the readers take the number pairs and counts in free format. The map has two
 * readers: one applies fixed checks and words its own faults, the other takes its limits and error
 * codes from the caller. The two files meet in the owner ceiling, where the length of the table
 * can raise the highest owner that a map of mode 0 may name.
 */
#include "common/fragment_files.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"

namespace qorix {
namespace {

// Being noreturn, it lets the reader use a value straight after the check that guards it, as with
// the mode below.
[[noreturn]] void map_fault(const std::string& path, long line, const std::string& what) {
  throw QorixError(kErrFormat, "The fragment map " + path + " is damaged: " + what, path, line);
}

}  // namespace

// The highest owner stands for the count, so gaps are included: owners 1, 4, 1 give 4. An empty
// map gives 0, as max_element would return an end iterator that must not be dereferenced.
int FragmentMap::fragment_count() const {
  return owner.empty() ? 0 : *std::max_element(owner.begin(), owner.end());
}

void write_fragment_map(const std::string& path, const FragmentMap& map, MapLayout layout) {
  TextWriter out(path);
  out.line(fmt::I(map.mode, 4));
  for (std::size_t i = 0; i < map.owner.size(); ++i) {
    const long long index = static_cast<long long>(i) + 1;
    if (layout == MapLayout::kFragments) {
      out.line(fmt::I(index, 8) + fmt::I(map.owner[i], 8));
    } else {
      // The owner has only 4 columns here against 8 in the other layout, so one above 9999 comes
      // out as asterisks.
      out.line(fmt::I(index, 8) + fmt::X(3) + fmt::I(map.owner[i], 4));
    }
  }
  // Closing explicitly lets a failed write throw here; a writer merely dropped can only note it.
  out.close();
}

std::optional<FragmentMap> read_fragment_map(const std::string& path, int basis_count) {
  if (!platform::file_exists(path)) return std::nullopt;
  TextReader reader(path);
  if (!reader.is_open())
    throw QorixError(kErrFormat, "The fragment map " + path + " cannot be opened.", path);
  FragmentMap map;
  std::string_view first;
  if (!reader.next(first)) map_fault(path, 1, "the file is empty.");
  const auto mode = parse_int_field(columns(first, 1, 4));
  if (!mode) map_fault(path, 1, "the mode in columns 1-4 is not an integer.");
  map.mode = static_cast<int>(*mode);

  // Free format lets one loop read both layouts, whatever the blanks between the two numbers.
  FreeFormatReader pairs(reader);
  if (basis_count > 0) map.owner.reserve(static_cast<std::size_t>(basis_count));
  // A negative count has no upper limit, so the loop ends only at the end of the file. A count of
  // 0 reads no pairs and gives an empty owner list.
  for (int i = 1; basis_count < 0 || i <= basis_count; ++i) {
    std::array<int, 2> pair{};
    if (!pairs.read(std::span<int>(pair))) {
      // The end is recognised by the opening words of the reader's error text, so a change to that
      // wording would turn the normal end of an uncounted map into a fault.
      const bool at_end = pairs.error().rfind("end of file", 0) == 0;
      if (basis_count < 0 && at_end) break;
      if (at_end)
        map_fault(path, pairs.line_number(),
                  "it ends before basis function " + std::to_string(i) + " of " +
                      std::to_string(basis_count) + ".");
      map_fault(path, pairs.line_number(),
                "the entry of basis function " + std::to_string(i) + " is not two integers.");
    }
    // Owners are stored by position alone, so the index in the file must run 1, 2, 3 without gaps
    // or repeats.
    if (pair[0] != i)
      map_fault(path, pairs.line_number(),
                "basis function " + std::to_string(pair[0]) + " stands where " +
                    std::to_string(i) + " belongs.");
    if (pair[1] < 1)
      map_fault(path, pairs.line_number(),
                "basis function " + std::to_string(i) + " has the owner " +
                    std::to_string(pair[1]) + " (owners start at 1).");
    map.owner.push_back(pair[1]);
  }
  return map;
}

std::optional<FragmentMap> read_fragment_map(const std::string& path, int basis_count,
                                             const MapReading& rules) {
  TextReader file;
  if (!open_intermediate(file, path, MissingFile{"", true})) return std::nullopt;
  FreeFormatReader in(file);
  FragmentMap map;
  read_integers(in, std::span<int>(&map.mode, 1), path);
  // The ceiling depends on the mode, so it can be asked for only now; 0 switches the upper check
  // off.
  const int highest_owner = rules.highest_owner ? rules.highest_owner(map.mode) : 0;
  // A map longer than its file could hold is refused before the list is sized by it.
  check_room(path, file.size(), static_cast<std::uintmax_t>(std::max(basis_count, 0)) * 2);
  map.owner.reserve(static_cast<std::size_t>(std::max(basis_count, 0)));
  for (int i = 1; i <= basis_count; ++i) {
    int pair[2] = {};
    read_integers(in, std::span<int>(pair, 2), path);
    if (pair[0] != i) throw QorixError(rules.index_fault.code, rules.index_fault.line, path, in.line_number());
    if (pair[1] < rules.lowest_owner || (highest_owner > 0 && pair[1] > highest_owner))
      throw QorixError(rules.owner_fault_code,
                       rules.owner_fault_line
                           ? rules.owner_fault_line(i, pair[1], in.line_number(), highest_owner)
                           : std::string(),
                       path, in.line_number());
    map.owner.push_back(pair[1]);
  }
  // Only after the loop has taken its last pair does anything left over count as surplus.
  check_no_surplus(file, path);
  return map;
}

// With 10 basis functions and a table of 30 records, mode 0 allows owners up to 15 and other modes
// up to 10. A missing table counts as 0, which leaves 10.
int highest_map_owner(int mode, int basis_count) {
  return mode == 0 ? std::max(basis_count, fragment_table_capacity(files::kFragmentTable))
                   : basis_count;
}

std::string owner_out_of_range_line(const std::string& path, int i, int owner, long line,
                                    int highest) {
  return "The file " + path + " gives basis function " + std::to_string(i) + " the fragment " +
         std::to_string(owner) + " (line " + std::to_string(line) +
         "); fragments are numbered from 1 to " + std::to_string(highest) + ".";
}

void write_fragment_table(const std::string& path, const std::vector<FragmentEntry>& fragments) {
  TextWriter out(path);
  for (const auto& fragment : fragments) {
    // A blank label still gets its own line, which keeps the two records per fragment that the
    // readers count on.
    out.line(fmt::trim_right(fragment.label));
    out.line(fmt::I(fragment.type, 5) + fmt::I(fragment.listed, 5) +
             fmt::I(fragment.basis_count, 5));
  }
  out.close();
}

std::vector<FragmentEntry> read_fragment_table(const std::string& path, int count,
                                               std::size_t label_length) {
  if (!platform::file_exists(path))
    throw QorixError(kErrFileMissing, "The fragment table " + path + " is not found.", path);
  TextReader reader(path);
  if (!reader.is_open())
    throw QorixError(kErrFormat, "The fragment table " + path + " cannot be opened.", path);
  FreeFormatReader records(reader);
  std::vector<FragmentEntry> fragments;
  for (int k = 1; k <= count; ++k) {
    FragmentEntry entry;
    std::array<int, 3> counts{};
    // The label must be taken first, as a whole record, because it is free text; the three counts
    // follow it.
    if (!records.read_record(entry.label, label_length) ||
        !records.read(std::span<int>(counts)))
      throw QorixError(kErrFormat,
                       "The fragment table " + path + " has no complete entry for fragment " +
                           std::to_string(k) + " of " + std::to_string(count) + ".",
                       path, records.line_number());
    entry.type = counts[0];
    entry.listed = counts[1];
    entry.basis_count = counts[2];
    fragments.push_back(std::move(entry));
  }
  return fragments;
}

int fragment_table_capacity(const std::string& path) {
  TextReader file;
  if (!open_intermediate(file, path, MissingFile{"", true})) return 0;
  long long records = 0;
  std::string_view record;
  while (file.next(record)) ++records;
  // An odd last record describes no fragment: 5 records give 2. The limit is applied before the
  // cast so that a huge count cannot overflow int.
  return static_cast<int>(std::min<long long>(records / 2, std::numeric_limits<int>::max()));
}

}  // namespace qorix
