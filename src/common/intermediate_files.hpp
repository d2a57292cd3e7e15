#pragma once
// The intermediate files as every analysis program reads them: the header records of INPUT.c,
// the MO coefficients, the overlap triangle, energies, symmetry records and the per-basis-function
// lists. Qorix-S, Qorix-L and Qorix-FO read through these routines and differ only in the
// parameters they pass: the line that names a missing file and whether the program can go on
// without it, the revision rule, the code of an index out of place.
//
// Every fault of a file that exists is error 9 with a line naming the file and the line: a short
// file, a word that is no number, and a value that is not a finite number below 1E+100 (an overflow in a broken
// package printout would otherwise spread through every table as NaN). Counts of a header are
// checked against the size of the file before anything is sized by them.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/text_reader.hpp"

namespace qorix {

// What a missing file means to the program that reads it.
struct MissingFile {
  // The program's own line naming the file, written before error 6 (empty: "The file <name>
  // cannot be read.", for a file the program can do without that is there but no file).
  std::string line;
  bool allowed = false;  // true: the program goes on without the file, without a message
};

// Opens an intermediate file. A missing file is error 6 after missing.line, unless it is allowed:
// then the result is false. A name that exists but cannot be read as a file (a folder) is error 6
// after the same line, allowed or not.
bool open_intermediate(TextReader& file, const std::string& name, const MissingFile& missing);

// Error 9 for a read that failed: the file, the line and what was wrong.
[[noreturn]] void unreadable_file(const std::string& name, const FreeFormatReader& reader);
// Error 9 for a text file that ends before the record expected at `line`.
[[noreturn]] void short_file(const std::string& name, long line);
// Error 9 when a file of `bytes` bytes cannot hold `values` values of one record each (a value
// takes at least a character and its line end): a header that claims more than its file holds.
void check_room(const std::string& name, std::uintmax_t bytes, std::uintmax_t values);

// Error 9 naming the file and the line when a record that holds a value follows the `to_come`
// value records still expected from the file's place: the header counts fewer records than the
// file holds. Blank records are passed over, as the reads pass over them; a file that ends within
// the records still expected is left to the reads that take them.
void check_no_surplus(TextReader& file, const std::string& name, std::uintmax_t to_come = 0);

// One free-format read of values.size() reals; error 9 when short, unreadable or not finite.
void read_finite(FreeFormatReader& reader, std::span<double> values, const std::string& name);
inline void read_finite(FreeFormatReader& reader, double& value, const std::string& name) {
  read_finite(reader, std::span<double>(&value, 1), name);
}
// Where a program keeps a value: a value kept in single precision must also fit a float.
enum class Precision { kDouble, kSingle };
// Error 9 for a value kept in single precision that does not round to a finite float (a value
// up to half a unit in the last place above FLT_MAX rounds to FLT_MAX and is kept).
void check_precision(FreeFormatReader& reader, double value, const std::string& name,
                     Precision precision);
// values.size() reals that stand one to a record, parsed on all cores; faults as read_finite.
void read_finite_per_record(FreeFormatReader& reader, std::span<double> values,
                            const std::string& name);
// One free-format read of values.size() integers; error 9 when short or unreadable.
void read_integers(FreeFormatReader& reader, std::span<int> values, const std::string& name);

// Records 1 to 7 of INPUT.c or INPUT.c<k>.
struct CoefficientHeader {
  std::array<std::string, 4> titles;  // title records 1-3 and the package output file's name
  float revision = 0;
  int overlap_mode = 0, spin_sets = 0, package_code = 0;
  int nbf = 0, nmo = 0;
  std::array<int, 2> occupied{}, removed_core{};  // alpha, beta as the file holds them
  int charge = 0;
  long record7_line = 7;
};

enum class RevisionRule { kExactly, kAtLeast };

struct HeaderRules {
  RevisionRule revision = RevisionRule::kExactly;
  float required_revision = 6.52f;
  std::size_t title_length = 128;  // characters kept of each title record
  // True where the program needs NMO <= NBF of the header itself; Qorix-FO words an MO count
  // other than NBF with an error code of its own after its console lines.
  bool mos_within_basis = true;
};

// Reads records 1 to 7 from the start of an open INPUT.c and leaves the reader at the first
// coefficient. Error 9 (with no line of its own) for a revision the rule refuses; error 9 naming
// the file and the line for a spin-set count other than 1 and 2, counts below 1, occupied or
// removed-core counts outside 0..NMO, and a file too small for NBF x NMO values per spin set.
CoefficientHeader read_coefficient_header(FreeFormatReader& in, const std::string& name,
                                          const HeaderRules& rules);

// rows x columns values, one to a record, column after column, into the block that starts at
// block with leading dimension ld (column-major), on all cores.
void read_block(FreeFormatReader& in, const std::string& name, std::size_t rows,
                std::size_t columns, double* block, std::size_t ld);

// The strict upper triangle of an n x n overlap matrix, row after row, one value to a record,
// into the n x n block at block (leading dimension ld) and its mirror image; the diagonal is set
// to 1. The file's size is checked before anything is written; a record after the triangle is
// error 9 (check_no_surplus).
void read_overlap_triangle(TextReader& file, const std::string& name, std::size_t n,
                           double* block, std::size_t ld);

// The first word of each of `count` records, cut to `length` characters and blank-padded to it
// (INPUT.ab, INPUT.ao). Error 9 when the file ends first or holds a record after them.
std::vector<std::string> read_first_words(TextReader& file, const std::string& name,
                                          std::size_t count, std::size_t length);

// How a program answers a record whose running number is not the one expected.
struct IndexFault {
  int code = 9;
  std::string line;  // the error's detail lines as the program words them (may be empty)
};

// `count` records of two integers, a running number 1..count and a value (INPUT.aa, and the
// records of INPUT.ind after its mode): the values. A running number out of place is fault; a
// record after the last is error 9 (check_no_surplus).
std::vector<int> read_numbered_integers(FreeFormatReader& in, const std::string& name,
                                        std::size_t count, const IndexFault& fault);

// `count` records of an orbital index and its energy (INPUT.e and INPUT.e<k> after the two total
// energies): the energies. An index other than its place is `code`, with the detail lines that
// line_for gives for the expected and the read index; an energy that does not fit where the
// program keeps it is error 9.
std::vector<double> read_orbital_energies(
    FreeFormatReader& in, const std::string& name, std::size_t count, int code,
    const std::function<std::string(int expected, long long read)>& line_for,
    Precision precision = Precision::kDouble);

// `count` records of text (INPUT.g), each cut to `length` characters; error 9 when short.
std::vector<std::string> read_records(TextReader& file, const std::string& name,
                                      std::size_t count, std::size_t length);

}  // namespace qorix
