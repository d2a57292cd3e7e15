// The pre-scan: the counts and titles that size the orbital arrays and fill the header of
// INPUT.c, read once from the start of INPUT.qor before any reader runs.
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/constants.hpp"
#include "common/fortran_format.hpp"
#include "conversion/converter_error.hpp"
#include "conversion/line_buffer.hpp"
#include "conversion/own_format_layout.hpp"
#include "conversion/package_reader.hpp"
#include "platform/files.hpp"

namespace qorix::conversion {
namespace {

// Walks a package's output from front to back once and gathers counts, titles, charge and total
// energy into a JobSummary. READMOLINFO picks the scanner by package code. The scanners for
// printed outputs step a PackageLines cursor and test each line for marker texts, taking numbers
// from fixed columns or from the place of an "=" or a decimal point. A marker that occurs again
// overwrites the earlier value, so the last one read stands. DFTB+ needs a second file after the
// main output, and an MO count still at zero at the end is replaced by the basis count.
constexpr auto npos = std::string_view::npos;

// A title record: the text cut or blank-padded to its field.
std::string title_from(std::string_view text) { return fmt::left_justify(text, kTitleLength); }

// "The first number found in the columns", blanks separating; it goes into the record.
double free_real_at(const PackageLines& lines, int first, int last, const RecordField& record) {
  std::string_view field = lines.cols(first, last);
  // Only the first word gets a try: if it is not a real number the loop ends and the line is
  // refused, so "abc 1.5" does not yield 1.5.
  for (std::string_view word : free_format_words(field)) {
    double value = 0.0;
    if (read_printed_real(word, 0, value) != nullptr) break;
    if (!holds(record, value)) lines.too_large_for(record, first, last);
    return value;
  }
  lines.fail("no number in columns " + std::to_string(first) + "-" + std::to_string(last));
}

// The integer in the 5 columns after the line's first "=".
int int_after_equals(const PackageLines& lines) {
  const std::size_t eq = lines.line().find('=');
  if (eq == npos) lines.fail("no \"=\" before the count");
  // find counts from 0 and columns from 1, so the column after "=" is eq + 2: an "=" at index 47
  // stands in column 48 and the field is columns 49 to 53.
  const int first = static_cast<int>(eq) + 2;
  return static_cast<int>(lines.int_at(first, first + 4));
}

// Leaves at the orbital coefficients heading, so nothing printed after it can change the summary.
// The tests are not exclusive: one line may satisfy several of them.
void scan_gaussian(PackageLines& lines, JobSummary& job) {
  while (lines.next()) {
    // Every marker below holds a character that the rows of printed tables never do.
    if (lines.numbers_only()) continue;
    if (lines.contains("Test job not archived")) return;
    if (lines.contains("%chk=") || lines.contains("%CHK=")) job.titles[0] = title_from(lines.line());
    if (lines.contains("#")) {
      // The route: leading blanks moved to the end, then a continuation line joined on.
      std::string_view route = lines.line();
      const std::size_t lead = route.find_first_not_of(' ');
      std::string text = lead == npos ? std::string() : std::string(route.substr(lead));
      job.titles[2] = title_from(text);
      // From here on the cursor stands on the line after the route, and the tests below see that
      // line. A "--" in it is the rule that closes the route, so there is nothing to join.
      if (!lines.next()) return;
      if (!lines.contains("--")) {
        std::string joined(fmt::trim_right(job.titles[2]));
        // The join drops column 1 of the continuation and adds no blank, so a word broken at the
        // line end is whole again: "#P B3LYP/6-31" and " G(d)" give "#P B3LYP/6-31G(d)".
        joined += fmt::trim_right(lines.cols(2, 80));
        job.titles[2] = title_from(joined);
      }
    }
    if (lines.contains("Stoichiometry")) job.titles[1] = title_from(lines.cols(16, 80));
    if (lines.contains(" NBsUse= ")) job.mo_count = static_cast<int>(lines.int_at(10, 14));
    if (lines.contains("Charge =")) job.charge = static_cast<int>(lines.int_at(11, 13));
    if (lines.contains("basis functions") && lines.contains("primitive gaussians"))
      job.basis_count = static_cast<int>(lines.int_at(1, 6));
    if (lines.contains("alpha electrons") && lines.contains("beta electrons")) {
      job.occupied[0] = static_cast<int>(lines.int_at(1, 6));
      job.occupied[1] = static_cast<int>(lines.int_at(25, 31));
    }
    if (lines.contains("SCF Done:")) {
      // Without an "=" find returns npos, which becomes -1 as an int, so p is 0. Otherwise p is
      // the column of the "=", counted from 1, and the energy is looked for in the 16 columns
      // after it.
      const int p = static_cast<int>(lines.line().find('=')) + 1;
      if (p == 0) lines.fail("no \"=\" before the energy");
      job.total_energy = free_real_at(lines, p + 1, p + 16, kTotalEnergyRecord);
    }
    if (lines.contains(" Orbital Coefficients")) {
      if (lines.contains("Alpha")) job.spin_sets = 2;
      return;
    }
  }
}

// Runs to the end of the output with no early exit, so of several final energies the last is kept.
void scan_gamess(PackageLines& lines, JobSummary& job) {
  while (lines.next()) {
    if (lines.contains("SCFTYP=RHF")) job.spin_sets = 1;
    if (lines.contains("SCFTYP=ROHF")) job.spin_sets = 1;
    if (lines.contains("SCFTYP=UHF")) job.spin_sets = 2;
    if (lines.contains("----- BETA SET -----")) job.spin_sets = 2;
    if (lines.contains("NUMBER OF") && lines.contains("BASIS FUNCTIONS"))
      job.basis_count = int_after_equals(lines);
    // The two lines after the marker become titles whatever they hold, and the tests further down
    // then look at the second of them.
    if (lines.contains("$DATA")) {
      if (!lines.next()) return;
      job.titles[0] = title_from(lines.line());
      if (!lines.next()) return;
      job.titles[1] = title_from(lines.line());
    }
    if (lines.contains("NUMBER OF OCCUPIED ORBITALS (ALPHA) ")) job.occupied[0] = int_after_equals(lines);
    if (lines.contains("NUMBER OF OCCUPIED ORBITALS (BETA ) ")) job.occupied[1] = int_after_equals(lines);
    if (lines.contains("THE ECP RUN REMOVES") &&
        lines.contains("CORE ELECTRONS, AND THE SAME NUMBER OF PROTONS")) {
      const int core_electrons = static_cast<int>(lines.int_at(22, 25));
      TextWriter console = TextWriter::standard_output();
      console.line(" " + fmt::I(core_electrons, 12));
      // The core electrons are shared between the spins: 10 removed electrons take 5 orbitals from
      // each, so 14 occupied become 9. The occupied counts must already have been read when this
      // line comes.
      for (int s = 0; s < 2; ++s) {
        job.removed_core[s] = core_electrons / 2;
        job.occupied[s] -= job.removed_core[s];
      }
    }
    for (int s = 0; s < 2; ++s) {
      const char* kept = s == 0 ? "NUMBER OF OCCUPIED ORBITALS (ALPHA) KEPT IS    ="
                                : "NUMBER OF OCCUPIED ORBITALS (BETA ) KEPT IS    =";
      if (lines.contains(kept)) {
        const int before = job.occupied[s];
        job.occupied[s] = static_cast<int>(lines.int_at(50, 54));
        job.removed_core[s] = before - job.occupied[s];
      }
    }
    // Spherical harmonics leave fewer MOs than Cartesian basis functions (5 instead of 6 for a d
    // shell), so this count has to be kept apart from basis_count.
    if (lines.contains("NUMBER OF SPHERICAL HARMONICS KEPT IN THE VARIATION SPACE IS"))
      job.mo_count = static_cast<int>(lines.int_at(72, 75));
    if (lines.contains("FINAL ") && lines.contains("ENERGY IS ") && lines.contains(" ITERATIONS")) {
      const std::size_t dot = lines.line().find('.');
      if (dot == npos) lines.fail("no decimal point in the final energy");
      // p is the column of the point, counted from 1. The field reaches from 8 columns before it
      // to 10 after: a point in column 31 gives columns 23 to 41. The lower bound is held at 1
      // when the point stands in the first 8 columns.
      const int p = static_cast<int>(dot) + 1;
      job.total_energy = lines.real_at(p - 8 < 1 ? 1 : p - 8, p + 10, 10, kTotalEnergyRecord);
    }
  }
}

// An electron count that DFTB+ may print with decimals; a whole number is taken as it stands.
int electron_count_at(const PackageLines& lines, int first, int last) {
  // "10" is taken here; "10.000" is no integer and goes on to the real-number path, which accepts
  // it, while "10.5" is refused there.
  if (long long whole = 0; read_printed_int(lines.cols(first, last), whole) == nullptr)
    return static_cast<int>(whole);
  const double value = lines.real_at(first, last, 0);
  if (value != std::floor(value)) lines.fail("the electron count is not a whole number");
  // Must come before the cast, since converting a double outside the range of int is undefined.
  if (std::fabs(value) > std::numeric_limits<int>::max()) lines.fail("the electron count is too large");
  return static_cast<int>(value);
}

void scan_dftb(PackageLines& lines, JobSummary& job) {
  while (lines.next()) {
    if (lines.contains("Nr. of up electrons:")) job.occupied[0] = electron_count_at(lines, 25, 34);
    if (lines.contains("Nr. of down electrons:")) job.occupied[1] = electron_count_at(lines, 25, 34);
    if (lines.contains(" Total Energy:")) job.total_energy = free_real_at(lines, 25, 50, kTotalEnergyRecord);
  }
}

// The basis count is the number of rows in the spin-up orbital populations, one row per orbital.
// Each such block starts the count afresh.
void scan_dftb_details(JobSummary& job) {
  const std::string name = kDftbDetailedFile;
  if (!platform::file_exists(name))
    throw QorixError(kErrFileMissing, " The file " + name + " is not found!", name);
  TextReader reader(name);
  if (!reader.is_open())
    throw QorixError(kErrFileMissing, " The file " + name + " cannot be opened!", name);
  PackageLines lines(reader, name);
  bool have_line = lines.next();
  // have_line says that the cursor holds a line still to be looked at. The row loop has to read
  // one line beyond its block to notice the end, and that line must not be lost.
  while (have_line) {
    if (lines.contains("Orbital populations (up)")) {
      if (!lines.next()) break;  // the column heading
      job.basis_count = 0;
      int last_atom = 1;
      have_line = false;
      while (lines.next()) {
        // A line that is not a row (blank, or text) ends the block like a smaller atom number.
        auto atom = parse_int_field(lines.cols(1, 6));
        const long long atom_number = atom ? *atom : 0;
        // Atom numbers never fall within a block. Rows for atoms 1 1 1 1 2 3 followed by a blank
        // line count 6, because the blank line reads as atom 0.
        if (atom_number < last_atom) {
          have_line = true;  // tested for the next marker below
          break;
        }
        last_atom = static_cast<int>(atom_number);
        ++job.basis_count;
      }
      // The file ended inside the block; the rows counted so far stand.
      if (!have_line) break;
    }
    if (lines.contains("Atom populations (down)")) job.spin_sets = 2;
    have_line = lines.next();
  }
}

}  // namespace

JobSummary READMOLINFO(int package_code, TextReader& input) {
  JobSummary job;
  PackageLines lines(input, files::kInputCopy);
  switch (package_code) {
    case kPkgGaussian:
    case kPkgGaussianZindo: scan_gaussian(lines, job); break;
    case kPkgGamess: scan_gamess(lines, job); break;
    case kPkgDftb:
      scan_dftb(lines, job);
      scan_dftb_details(job);
      break;
    case kPkgOwnFormat: {
      // The own-format reader takes the input directly, without the cursor above, and what it puts
      // in counts_only is dropped: just the summary is wanted here.
      OwnFormatContent counts_only;
      read_own_format(input, job, counts_only);
      break;
    }
    default: break;
  }
  // Zero means that no separate MO count was found. This has to follow the scan, since basis_count
  // is filled there: 25 basis functions without an MO count give 25 MOs.
  if (job.mo_count == 0) job.mo_count = job.basis_count;
  return job;
}

}  // namespace qorix::conversion
