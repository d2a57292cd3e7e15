#include "conversion/own_format_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/record_fields.hpp"

namespace qorix::conversion {
namespace {

constexpr auto npos = std::string_view::npos;
constexpr int kEnergyImpliedDecimals = 14;
constexpr int kOccupationImpliedDecimals = 6;
constexpr const char* kEnergySection = "[SCF Energy / Hartree]";
constexpr const char* kMoSection = "[MO]";
constexpr const char* kOverlapSection = "[overlap matrix]";
// The analyses pair the two blocks of an MO by their places; the labels only confirm them.
constexpr const char* kBlockOrder =
    "the blocks go MO by MO, alpha then beta (MO 1 alpha, MO 1 beta, MO 2 alpha, ...)";
constexpr const char* kHeadPair =
    "the two lines after a block's Ene= line are its Spin= line and its Occup= line, in either order";

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r") == npos; }

// A section ends where the next one begins: at a line whose first character but blanks is "[".
bool opens_section(const PackageLine& line) {
  const std::string_view text = line.text();
  const std::size_t at = text.find_first_not_of(" \t");
  return at != npos && text[at] == '[';
}

// A basis-function row: a number in columns 1-5, where the head lines of a block hold words.
bool is_row(const PackageLine& line) {
  const std::string_view index = line.cols(1, 5);
  long long value = 0;
  return !is_blank(index) && read_printed_int(index, value) == nullptr;
}

std::string record_of(const PackageLine& line) { return std::string(fmt::trim_right(line.line())); }

// A file cut short ends in a line without its line end, and the number at the end of that line
// may be cut too ("-1.857E-01" cut to "-1.857" reads ten times too large).
void require_line_end(const PackageLines& lines) {
  if (lines.unended())
    lines.refuse("the file ends in this line, which has no line end; a file cut short ends so, and the number"
                 " at its end may be cut: end the line if it is whole");
}

// The occupation on an "Occup=" line cut toward zero, kept as a real: an occupation beyond every
// integer type must count nowhere, not wrap.
double occupation_of(const PackageLine& line) {
  line.require_field_alone(9, 16);
  return std::trunc(line.real_at(9, 16, kOccupationImpliedDecimals));
}

// The electrons an MO of that occupation adds to the counts of occupied MOs: 2 (one of each
// spin), 1 (one of its block's spin) or none. The counts and the order of the MOs in a spin set
// both go by it, so that the MOs the analyses take as occupied are the ones counted.
int electrons_of(double occupation) {
  if (occupation == 2) return 2;
  if (occupation == 1) return 1;
  return 0;
}

// The occupation cut to a whole number (any size, as the line may hold), and what the counts
// make of it where that differs.
std::string occupation_text(double occupation) {
  std::string text = std::fabs(occupation) < 1e15 ? std::to_string(static_cast<long long>(occupation))
                                                  : fmt::free_number(occupation);
  if (electrons_of(occupation) != occupation) text += " (counted as 0)";
  return text;
}

class Layout {
 public:
  Layout(TextReader& input, JobSummary& job, OwnFormatContent& content)
      : input_(input), job_(job), content_(content) {}

  void read() {
    read_sections();
    if (mo_section_line_ == 0) refuse_file("it has no [MO] section");
    input_.rewind();
    read_mo_section();
    if (!energy_found_) refuse_file("it has no [SCF Energy / Hartree] section with the total energy");
    job_.spin_sets = spin_sets_ == 2 ? 2 : 1;
    job_.basis_count = overlap_count_;  // 0 without overlap elements: the frame refuses the file
    job_.mo_count = alpha_blocks_;
  }

 private:
  // The last occupation met in a spin set, and the MO it belongs to (0: none yet).
  struct LastOccupation {
    int mo = 0;
    double occupation = 0.0;
    int electrons = 0;
  };
  // A line kept for a refusal that can only be made once the lines after it are known.
  struct KeptLine {
    long long value = 0;  // the index or atom number the line gives
    long line = 0;
    std::string record;
  };

  // Pass 1: the sections, the total energy and the overlap matrix. The [MO] section is passed
  // over to the next section; its blocks are read once the number of basis functions is known.
  void read_sections() {
    PackageLines lines(input_, files::kInputCopy);
    while (lines.next()) {
      if (lines.contains(kEnergySection)) {
        read_total_energy(lines);
      } else if (lines.contains(kMoSection)) {
        if (mo_section_line_ > 0) refuse_second(lines, kMoSection);
        mo_section_line_ = lines.line_number();
        while (lines.next())
          if (opens_section(lines)) {
            lines.hold();
            break;
          }
      } else if (lines.contains(kOverlapSection)) {
        if (overlap_section_line_ > 0) refuse_second(lines, kOverlapSection);
        read_overlap(lines);
      } else if (lines.contains("Sym=") || lines.contains("Ene=") || lines.contains("Spin=") ||
                 lines.contains("Occup=")) {
        // Lines outside the sections are passed over; these would be an MO lost.
        refuse_outside(lines, "a line of an MO block", kMoSection);
      } else if (lines.contains(") =")) {
        refuse_outside(lines, "an overlap element line", kOverlapSection);
      }
    }
  }

  [[noreturn]] static void refuse_outside(const PackageLines& lines, const char* what, const char* section) {
    lines.refuse(std::string(what) + " outside the " + section +
                 " section, which runs from its marker line to the next line that begins with \"[\" or to the"
                 " end of the file");
  }

  void read_total_energy(PackageLines& lines) {
    if (energy_found_) refuse_second(lines, kEnergySection);
    if (!lines.next()) ends(lines, "the total energy of its [SCF Energy / Hartree] section");
    lines.require_field_alone(2, 22);
    double value = 0.0;
    if (const char* fault = read_printed_real(lines.cols(2, 22), kEnergyImpliedDecimals, value))
      lines.fail("the total energy of the [SCF Energy / Hartree] section is expected in columns 2-22, which hold " +
                 std::string(fault));
    job_.total_energy = lines.real_at(2, 22, kEnergyImpliedDecimals, kTotalEnergyRecord);
    require_line_end(lines);
    energy_found_ = true;
  }

  // Element lines "... i ... j ) = value" up to the next section or the end of the file. The
  // number of basis functions is the first index of the last line, so an index beyond it, and a
  // diagonal element missing, are known only at the end.
  void read_overlap(PackageLines& lines) {
    overlap_section_line_ = lines.line_number();
    std::vector<KeptLine> rises;  // each line that raises the highest index so far
    std::vector<bool> diagonal;
    long blank_line = 0;
    long long last_first = 0;
    while (lines.next()) {
      if (opens_section(lines)) {
        lines.hold();
        break;
      }
      if (is_blank(lines.text())) {
        if (blank_line == 0) blank_line = lines.line_number();
        continue;
      }
      if (blank_line > 0)
        stop_at_line(lines.file_name(), blank_line,
                     ": a blank line inside the [overlap matrix] section; its element lines follow one another up"
                     " to the next section (a line that begins with \"[\") or the end of the file.");
      if (!lines.contains(") ="))
        lines.refuse("an element line of the [overlap matrix] section (\" overlap(  i,  j) = value\") or the next"
                     " section (a line that begins with \"[\") is expected here");
      const long long i = lines.int_at(11, 16);
      const long long j = lines.int_at(27, 32);
      if (i < 1 || j < 1) lines.fail("a basis-function index below 1 in columns 11-16 or 27-32");
      const int last = lines.contains("E") ? 60 : 55;
      lines.require_field_alone(38, last);
      // The diagonal is not among the records of INPUT.o.
      const double value = i == j ? lines.real_at(38, last, 0) : lines.real_at(38, last, 0, kOverlapRecord);
      if (i == j && !(value > 0.0))
        lines.refuse("basis function " + std::to_string(i) + " has no norm: its overlap with itself is " +
                     std::string(fmt::trim(lines.cols(38, last))));
      const long long highest = std::max(i, j);
      if (rises.empty() || highest > rises.back().value)
        rises.push_back({highest, lines.line_number(), record_of(lines)});
      if (i == j) {
        if (diagonal.size() <= static_cast<std::size_t>(i)) diagonal.resize(static_cast<std::size_t>(i) + 1);
        diagonal[static_cast<std::size_t>(i)] = true;
      }
      require_line_end(lines);
      last_first = i;
      content_.overlap(static_cast<int>(i), static_cast<int>(j), value, lines);
    }
    for (const KeptLine& rise : rises)
      if (rise.value > last_first)
        stop_at_line(lines.file_name(), rise.line,
                     ": basis function " + std::to_string(rise.value) + " lies beyond the " +
                         std::to_string(last_first) +
                         " basis functions that the [overlap matrix] section gives (the first index of its last"
                         " element line).",
                     rise.record);
    // A basis function whose overlap with itself is not given has no norm, and no population or
    // bond order can be formed from it.
    for (long long bf = 1; bf <= last_first; ++bf)
      if (static_cast<std::size_t>(bf) >= diagonal.size() || !diagonal[static_cast<std::size_t>(bf)])
        stop_at_line(lines.file_name(), overlap_section_line_,
                     ": basis function " + std::to_string(bf) +
                         " has no norm: the [overlap matrix] section from here on gives no overlap of it"
                         " with itself.");
    overlap_count_ = static_cast<int>(last_first);
    rows_ = overlap_count_;
  }

  // Pass 2: the blocks of the [MO] section, each placed by its position in the section.
  void read_mo_section() {
    PackageLines lines(input_, files::kInputCopy);
    while (lines.next() && lines.line_number() < mo_section_line_) {
    }
    int blocks = 0;
    for (;;) {
      const std::string expected = blocks == 0 ? "the Sym= line of the first block, after the [MO] line,"
                                               : "the Sym= line of the next block, or the end of the [MO] section,";
      if (!next_in_section(lines, expected)) break;
      if (blocks > 0 && is_row(lines))
        lines.refuse("a row after the last basis-function row of " + last_block_ + "; " + rows_rule());
      if (!lines.contains("Sym=")) lines.refuse(expected + " is expected here");
      read_block(lines, ++blocks);
    }
    if (blocks == 0) refuse_file("its [MO] section holds no block");
    if (spin_sets_ == 2 && blocks % 2 == 1) {
      const std::string wanted = "the beta block of MO " + std::to_string((blocks + 1) / 2);
      if (section_ended_by_file_) ends(lines, wanted, kMoSection);
      lines.refuse(wanted + " is expected here, before the end of the [MO] section; " + kBlockOrder);
    }
  }

  // The next line of the [MO] section at the end of a block; false at the end of the section.
  // Blank lines may stand between the last block and the next section, not between blocks.
  bool next_in_section(PackageLines& lines, const std::string& expected) {
    long blank_line = 0;
    while (lines.next()) {
      if (opens_section(lines)) {
        section_ended_by_file_ = false;
        return false;
      }
      if (is_blank(lines.text())) {
        if (blank_line == 0) blank_line = lines.line_number();
        continue;
      }
      if (blank_line > 0)
        stop_at_line(lines.file_name(), blank_line,
                     ": a blank line inside the [MO] section, where " + expected + " is expected.");
      return true;
    }
    section_ended_by_file_ = true;
    return false;
  }

  void read_block(PackageLines& lines, int block) {
    const std::string symmetry(lines.cols(11, 13));
    if (!lines.next()) ends(lines, "the block's Ene= line", kMoSection);
    if (!lines.contains("Ene=")) lines.refuse("the block's Ene= line is expected here, after its Sym= line");
    lines.require_field_alone(6, 26);
    const double energy = lines.real_at(6, 26, kEnergyImpliedDecimals, kEnergyRecord);

    int mo = 0, spin = 0;
    bool have_occupation = false;
    double occupation = 0.0;
    KeptLine occupation_line;
    for (int n = 0; n < 2; ++n) {
      const std::string wanted = spin == 0 && !have_occupation ? "the block's Spin= line or its Occup= line"
                                 : spin == 0                   ? "the block's Spin= line"
                                                               : "the block's Occup= line";
      if (!lines.next()) ends(lines, wanted, kMoSection);
      const bool spin_line = lines.contains("Spin="), occupation_here = lines.contains("Occup=");
      if (spin_line && spin == 0) {
        place_block(lines, block, mo, spin);
        content_.orbital(mo, spin, symmetry, energy, lines);
      } else if (occupation_here && !spin_line && !have_occupation) {
        occupation = occupation_of(lines);
        have_occupation = true;
        occupation_line = {0, lines.line_number(), record_of(lines)};
      } else if (spin_line || occupation_here) {
        lines.refuse(std::string("a second ") + (spin_line ? "Spin=" : "Occup=") + " line where " + wanted +
                     " is expected; " + kHeadPair);
      } else {
        lines.refuse(wanted + " is expected here; " + kHeadPair);
      }
    }
    count_occupation(mo, spin, occupation, occupation_line);

    last_block_ = "the block of " + mo_name(mo, spin, spin_sets_);
    const bool describes = mo == 1;
    described_.clear();
    if (rows_ > 0) {
      for (int bf = 1; bf <= rows_; ++bf) {
        const std::string wanted = "row " + std::to_string(bf) + " of " + last_block_;
        if (!lines.next()) ends(lines, wanted, kMoSection);
        if (bf == 1 && (lines.contains("Spin=") || lines.contains("Occup=")))
          lines.refuse(std::string("a second ") + (lines.contains("Spin=") ? "Spin=" : "Occup=") + " line where " +
                       wanted + " is expected; " + kHeadPair);
        if (!is_row(lines)) lines.refuse(wanted + " is expected here; " + rows_rule());
        read_row(lines, mo, spin, bf, describes);
      }
    } else {
      // Without overlap elements the first block sets the number of rows of every other.
      int bf = 0;
      while (lines.next()) {
        if (!is_row(lines)) {
          lines.hold();
          break;
        }
        read_row(lines, mo, spin, ++bf, describes);
      }
      if (bf == 0) {
        const std::string wanted = "row 1 of " + last_block_;
        if (!lines.next()) ends(lines, wanted, kMoSection);
        lines.refuse(wanted + " is expected here");
      }
      rows_ = bf;
    }
    if (describes) check_atoms(lines);
  }

  // The block's place gives its MO and spin set; its label must say the same. The second
  // block tells a spin-unrestricted file (MO 1 beta) from a restricted one (MO 2).
  void place_block(const PackageLines& lines, int block, int& mo, int& spin) {
    const std::string_view text = fmt::trim(lines.text());
    const int label = text == "Spin= Alpha" ? 1 : text == "Spin= Beta" ? 2 : 0;
    if (label == 0)
      lines.refuse("the spin line reads \"" + std::string(text) +
                   "\"; a block's spin line is \"Spin= Alpha\" or \"Spin= Beta\", written so");
    if (block == 2 && spin_sets_ == 0) spin_sets_ = label;
    spin = block > 1 && spin_sets_ == 2 && block % 2 == 0 ? 2 : 1;
    mo = spin_sets_ == 2 ? (block + 1) / 2 : block;
    if (label == spin) return;
    const char* found = label == 1 ? "an Alpha block" : "a Beta block";
    if (block == 1)
      lines.refuse(std::string(found) + " first; " + kBlockOrder + ", so the first block is the alpha block of MO 1");
    if (spin_sets_ == 2)
      lines.refuse(std::string(found) + " where the " + (spin == 1 ? "alpha" : "beta") + " block of MO " +
                   std::to_string(mo) + " is expected; " + kBlockOrder);
    lines.refuse(std::string(found) + " where the block of MO " + std::to_string(mo) +
                 " is expected: the first two blocks are both Alpha, which makes the file spin-restricted; in a"
                 " spin-unrestricted file " + kBlockOrder);
  }

  // The analyses take the first MOs of each spin set, as many as the counts of occupied MOs, for
  // the occupied ones: an MO that adds more to the counts than the one before it in its set would
  // have them analyse unoccupied MOs in place of occupied ones.
  void count_occupation(int mo, int spin, double occupation, const KeptLine& line) {
    const int electrons = electrons_of(occupation);
    LastOccupation& last = last_occupation_[static_cast<std::size_t>(spin - 1)];
    if (last.mo > 0 && electrons > last.electrons)
      stop_at_line(files::kInputCopy, line.line,
                   ": " + mo_name(mo, spin, spin_sets_) + " has occupation " + occupation_text(occupation) +
                       " after " + mo_name(last.mo, spin, spin_sets_) + " with occupation " +
                       occupation_text(last.occupation) +
                       "; the MOs of a spin set must come in the order of falling occupation (2, then 1, then 0).",
                   line.record);
    last = {mo, occupation, electrons};
    if (spin == 1) ++alpha_blocks_;
    if (electrons == 1) ++job_.occupied[static_cast<std::size_t>(spin - 1)];
    if (electrons == 2) {
      ++job_.occupied[0];
      ++job_.occupied[1];
    }
  }

  void read_row(const PackageLines& lines, int mo, int spin, int bf, bool describes) {
    const long long printed = lines.int_at(1, 5);
    if (printed != bf) lines.index_mismatch("MO " + fmt::I(mo, 5) + ":" + fmt::I(bf, 5) + fmt::I(printed, 5));
    lines.require_field_alone(27, 47);
    const double coefficient = lines.real_at(27, 47, 0, kCoefficientRecord);
    require_line_end(lines);
    if (describes) {
      // The analyses group the basis functions by these atoms and name them by these elements.
      const long long atom = lines.int_at(6, 9);
      if (is_blank(lines.cols(6, 9))) lines.fail("no atom number in columns 6-9");
      if (atom < 1)
        lines.refuse("atom " + std::to_string(atom) + " in columns 6-9; the atoms are numbered from 1, without gaps");
      if (is_blank(lines.cols(11, 12))) lines.refuse("no element symbol in columns 11-12");
      described_.push_back({atom, lines.line_number(), record_of(lines)});
    }
    content_.row(mo, spin, bf, coefficient, lines);
  }

  // The atoms of MO 1's rows are 1, 2, ... up to the highest without one left out: an atom
  // without basis functions would be a fragment without any, in every analysis by atoms.
  void check_atoms(const PackageLines& lines) const {
    long long highest = 0;
    for (const KeptLine& row : described_) highest = std::max(highest, row.value);
    std::vector<bool> present(static_cast<std::size_t>(highest) + 1);
    for (const KeptLine& row : described_) present[static_cast<std::size_t>(row.value)] = true;
    const auto gap = std::find(present.begin() + 1, present.end(), false);
    if (gap == present.end()) return;
    const long long missing = gap - present.begin();
    for (std::size_t k = 0; k < described_.size(); ++k)
      if (described_[k].value > missing)
        stop_at_line(lines.file_name(), described_[k].line,
                     ": basis function " + std::to_string(k + 1) + " is on atom " +
                         std::to_string(described_[k].value) + ", but no basis function is on atom " +
                         std::to_string(missing) + "; the atoms are numbered 1, 2, 3, ... without gaps.",
                     described_[k].record);
  }

  std::string rows_rule() const {
    if (overlap_count_ > 0)
      return "a block has one row for each of the " + std::to_string(rows_) +
             " basis functions that the [overlap matrix] section gives";
    return "every block has as many rows as the first, " + std::to_string(rows_);
  }

  // The end of the file where a line is still expected, inside a section or not: the line
  // before it is named, as for the other package files.
  [[noreturn]] static void ends(const PackageLines& lines, const std::string& wanted, const char* section = nullptr) {
    const long last = lines.line_number();
    const std::string inside = section ? ", inside the " + std::string(section) + " section" : std::string();
    stop_keep_status(" The file " + lines.file_name() + " ends where " + wanted + " is expected" + inside +
                         " after line " + std::to_string(last) + ".",
                     lines.file_name(), last);
  }

  [[noreturn]] static void refuse_second(const PackageLines& lines, const char* section) {
    lines.refuse("a second " + std::string(section) + " section; the file holds one of each section");
  }

  [[noreturn]] static void refuse_file(const std::string& why) {
    stop_keep_status(" " + std::string(files::kInputCopy) + " cannot be converted: " + why + ".", files::kInputCopy);
  }

  TextReader& input_;
  JobSummary& job_;
  OwnFormatContent& content_;
  bool energy_found_ = false;
  long mo_section_line_ = 0, overlap_section_line_ = 0;  // the marker lines (0: none)
  int overlap_count_ = 0;  // the basis functions that the overlap section gives
  int rows_ = 0;           // the rows of every block: the overlap's count, else the first block's
  int spin_sets_ = 0;      // 0 until the second block tells
  int alpha_blocks_ = 0;
  bool section_ended_by_file_ = false;
  std::string last_block_;           // "the block of beta MO 2", for a row after its last
  std::vector<KeptLine> described_;  // the atoms of the rows of a block of MO 1
  std::array<LastOccupation, 2> last_occupation_{};
};

}  // namespace

void read_own_format(TextReader& input, JobSummary& job, OwnFormatContent& content) {
  Layout(input, job, content).read();
}

}  // namespace qorix::conversion
