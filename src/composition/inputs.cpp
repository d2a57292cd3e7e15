/*
 * Reads the input files of one run into the Calculation and Fragments that the composition loop
 * works from. The header supplies the counts, the method and the spin sets; the fragment map then
 * gives every basis function an owner, and the shell numbers give it an angular momentum.
 * set_up_fragments builds on all three, so it has to run after them, and the map has to precede
 * the shell numbers because its mode decides whether those are read. Owners count from 1 while the
 * vectors count from 0, hence the "- 1" at each lookup.
 */
#include "composition/inputs.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/fragment_files.hpp"
#include "common/intermediate_files.hpp"
#include "common/fortran_format.hpp"
#include "common/parameter_file.hpp"
#include "composition/error_exit.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::composition {
namespace {

void open_required(TextReader& file, const char* name, const char* missing_line) {
  open_intermediate(file, name, MissingFile{missing_line});
}

const char* method_label(int method) {
  switch (method) {
    case kScpa: return "SCPA";
    case kZdo: return "ZDO";
    case kMpa: return "MPA";
    case kMmpa: return "MMPA";
    default: return "";
  }
}

// For any other package read_ao_labels opens no file and leaves the labels blank.
bool reads_ao_labels(int package) {
  return package == kPkgJaguar || package == kPkgGaussian || package == kPkgQChem ||
         package == kPkgHyperChem || package == kPkgMopac;
}

}  // namespace

// Both '%' and '=' must occur in the first 128 characters, otherwise the fixed name "chkname" is
// returned. With "%chk=water.chk" the text after '=' has 9 characters, and dropping the last 4
// leaves "water".
std::string checkpoint_name_from(std::string_view record1) {
  record1 = record1.substr(0, 128);
  if (record1.find('=') == std::string_view::npos || record1.find('%') == std::string_view::npos)
    return "chkname";
  std::string name(fmt::trim_right(record1.substr(record1.find('=') + 1)));
  if (name.size() > 50) name.resize(50);
  for (const char* ext : {".chk", ".CHK"}) {
    if (name.find(ext) != std::string::npos) {
      const std::size_t length = fmt::trim_right(name).size();
      name.resize(length >= 4 ? length - 4 : 0);
    }
  }
  return name;
}

void read_coefficient_header(const Options& options, Calculation& calc, TextWriter& console,
                             TextReader& coefficients) {
  open_required(coefficients, files::kCoefficients, "The file INPUT.c is not found.");
  FreeFormatReader in(coefficients);
  // The revision exactly; more MOs than basis functions are read as they stand.
  const HeaderRules rules{RevisionRule::kExactly, static_cast<float>(kRevision), 1024, false};
  const CoefficientHeader header = read_coefficient_header(in, files::kCoefficients, rules);
  for (std::size_t r = 0; r < header.titles.size(); ++r) calc.title_records[r] = header.titles[r];
  calc.checkpoint_name = checkpoint_name_from(calc.title_records[0]);
  calc.title = calc.title_records[1].substr(0, 50);
  const int header6[3] = {header.overlap_mode, header.spin_sets, header.package_code};
  int method = header6[0];
  // Keyword -1 forces SCPA whatever the header says, while keyword 1 changes only MPA, to MMPA; a
  // header that asks for SCPA or ZDO keeps its method.
  if (options.method_keyword == -1) method = kScpa;
  if (options.method_keyword == 1 && method == kMpa) method = kMmpa;
  // The method is tested after the keywords have acted on it. The spin-set count has to be 1 or 2
  // because later code uses it to index arrays of two elements, such as nocc and the per-spin
  // results.
  if (method < kScpa || method > kMmpa || (header6[1] != 1 && header6[1] != 2))
    throw QorixError(kErrFormat, "\nThe file INPUT.c holds an unknown overlap mode or spin-set count.",
                     files::kCoefficients, header.record7_line - 1);
  calc.method = method;
  calc.method_label = method_label(method);
  calc.spin_sets = header6[1];
  calc.package_code = header6[2];
  console.end_line();
  console.write_free("================= ", calc.method_label, " calculation =================");
  console.write_free("Spin model: ", calc.spin_sets == 1 ? " restricted " : "unrestricted");
  calc.nbf = header.nbf;
  calc.nmo = header.nmo;
  calc.nocc = {header.occupied[0], header.occupied[1]};
  console.line(fmt::I(calc.nbf, 5) + " (" + fmt::I(calc.nmo, 5) + " canonical) orbitals");
  console.line(fmt::I(calc.nocc[0], 5) + " alpha- and " + fmt::I(calc.nocc[1], 4) +
               " beta-spin electrons");
  // Flushed before the pause so that the header lines can be read while the program waits.
  console.flush();
  platform::pause_seconds(3);
}

// Sets the mode, the fragment count and the owner of each basis function. The rules passed to the
// shared reader give a wrong index and an owner out of range the same code, kErrMapMismatch, so
// both end the run alike.
void read_fragment_map(const Calculation& calc, Fragments& fragments) {
  fragments.owner.assign(static_cast<std::size_t>(calc.nbf), 0);
  MapReading rules;
  rules.index_fault = IndexFault{kErrMapMismatch, "There is a problem in the fragment list file"};
  // Nothing is sized by a larger owner.
  const int nbf = calc.nbf;
  rules.highest_owner = [nbf](int mode) { return highest_map_owner(mode, nbf); };
  rules.owner_fault_code = kErrMapMismatch;
  rules.owner_fault_line = [](int i, int owner, long line, int highest) {
    return "There is a problem in the fragment list file\n" +
           owner_out_of_range_line(files::kFragmentMap, i, owner, line, highest);
  };
  auto map = qorix::read_fragment_map(files::kFragmentMap, calc.nbf, rules);
  // Without a map each basis function is its own fragment: for nbf = 3 the owners become 1, 2, 3
  // and nf is 3.
  if (!map) {
    fragments.mode = kModeBasis;
    fragments.nf = calc.nbf;
    for (int i = 1; i <= calc.nbf; ++i) fragments.owner[static_cast<std::size_t>(i - 1)] = i;
  } else {
    fragments.mode = map->mode;
    // The count is taken before the owner list is moved out of the map. It is kept from going
    // below 0 because nf is later cast to an unsigned size for the per-fragment vectors.
    fragments.nf = std::max(0, map->fragment_count());
    fragments.owner = std::move(map->owner);
  }
}

// Fills angular and nsh, and may switch spdf off. Whenever the shell numbers cannot be used, all
// of them are 0 and nsh is 1, so the composition loop adds every term to the first shell and the
// gross sums still come out complete.
void read_shell_numbers(const Calculation& calc, const Options& options, Fragments& fragments,
                        TextWriter& console) {
  fragments.spdf = options.spdf;
  fragments.angular.assign(static_cast<std::size_t>(calc.nbf), 0);
  int max_angular = 0;
  // Only user fragments and atoms can have shell rows; in the other modes INPUT.aa is not even
  // opened.
  if (fragments.mode != kModeUser && fragments.mode != kModeAtoms) {
    fragments.spdf = 0;
  } else {
    TextReader file;
    // This file is optional, unlike the others: when it is missing the run goes on with the zeros
    // assigned above.
    if (!open_intermediate(file, files::kAngular, MissingFile{"", true})) {
      console.end_line();
      console.write_free("The file with the angular momentum orbital data is not found.");
      console.write_free("Qorix will proceed without printing the SPDF contributions.");
      fragments.spdf = 0;
    } else {
      FreeFormatReader in(file);
      bool negative = false, too_high = false;
      fragments.angular = read_numbered_integers(
          in, files::kAngular, static_cast<std::size_t>(calc.nbf),
          IndexFault{kErrMapMismatch, "There is a problem in the orbital ID file (INPUT.aa)"});
      // The maximum starts from 0, so negative numbers never lower it; shells 0, 1 and 2 give a
      // maximum of 2 and, at the end, nsh = 3.
      for (int value : fragments.angular) {
        if (value < 0) negative = true;
        if (value >= kMaxShellTypes) too_high = true;
        max_angular = std::max(max_angular, value);
      }
      // Printed before the reset below, so the user sees the maximum found in the file even when
      // the shell rows are then dropped.
      console.line(" Maximum angular momentum number in the basis is " +
                   fmt::I(max_angular, 1));
      if (negative) {
        console.end_line();
        for (const char* text :
             {"(input file: INPUT.aa)",
              "  One or more basis functions  do not  have a proper angular",
              "  momentum number.  In most cases,  this issue is related to",
              "  a basis set with six Cartesian d-functions and/or ten f-functions.",
              "  In this sutuation, Qorix will proceed without printing",
              "  the SPDF contributions."})
          console.write_free(text);
      } else if (too_high) {
        // The composition table holds s, p, d and f shells only.
        console.end_line();
        console.write_free("(input file: INPUT.aa)");
        console.write_free("  One or more basis functions have an angular momentum number");
        console.write_free("  above 3 (g or higher shells).  Qorix will proceed without");
        console.write_free("  printing the SPDF contributions.");
      }
      // The numbers are cleared together with the maximum: a shell number left at or above nsh
      // would put terms outside the shells that sum_mo adds up.
      if (negative || too_high) {
        max_angular = 0;
        fragments.spdf = 0;
        std::fill(fragments.angular.begin(), fragments.angular.end(), 0);
      }
    }
  }
  console.flush();
  platform::pause_seconds(3);
  fragments.nsh = max_angular + 1;
}

// The file has one symbol per basis function, and each overwrites its owner's entry, so the last
// function of a fragment decides. Owners 1, 1, 2 with C, C, H give the symbols C and H. Every
// owner must lie in 1 to nf.
void READAT(int nbf, const std::vector<int>& owner, int nf, std::vector<std::string>& symbols) {
  symbols.assign(static_cast<std::size_t>(nf), "  ");
  TextReader file;
  open_required(file, files::kElements, "The file INPUT.ab is not found.");
  const auto words = read_first_words(file, files::kElements, static_cast<std::size_t>(nbf), 2);
  for (int i = 1; i <= nbf; ++i)
    symbols[static_cast<std::size_t>(owner[static_cast<std::size_t>(i - 1)] - 1)] =
        words[static_cast<std::size_t>(i - 1)];
}

// Loads the parameter file only for mode 3, the one mode that looks at its records.
void READSPDF(TextWriter& console, int& mode, int nf, int nbf, const std::vector<int>& owner,
              const std::vector<int>& angular, std::vector<int>& selection) {
  std::vector<std::string> records;
  if (mode == 3) records = ParameterFile::load(150).lines();
  READSPDF(console, mode, nf, nbf, owner, angular, selection, records);
}

void READSPDF(TextWriter& console, int& mode, int nf, int nbf, const std::vector<int>& owner,
              const std::vector<int>& angular, std::vector<int>& selection,
              const std::vector<std::string>& records) {
  if (mode == 1) {
    std::fill(selection.begin(), selection.end(), 1);
  } else if (mode == 2) {
    for (int i = 0; i < nbf; ++i) {
      // Keeps the highest shell of each fragment, which is why selection must start as zeros.
      // Owners 1, 1, 2 with shells 0, 1, 0 give 1 and 0, so a fragment with s functions only stays
      // at 0.
      int& entry = selection[static_cast<std::size_t>(owner[static_cast<std::size_t>(i)] - 1)];
      entry = std::max(entry, angular[static_cast<std::size_t>(i)]);
    }
  } else if (mode == 3) {
    constexpr std::size_t kMaxWords = 20;  // the word table's size
    for (const std::string& full : records) {
      const std::string_view record = std::string_view(full).substr(0, 150);
      if (!has_keyword(record, "SPDF=") || is_comment_line(record)) continue;
      const std::string_view list = fmt::trim_right(record.substr(record.find('=') + 1));
      WordTable table;
      table.capacity = kMaxWords;
      table.entry_length = 5;
      // The table serves only to tell whether the list has any words, and so whether the heading
      // is printed; the numbers themselves come from the loop below.
      NUMBEROFWORDS(list, table);
      if (!table.words.empty()) console.put_free("SPDF fragments:");
      bool any = false;
      std::size_t used = 0;
      for (std::string_view word : free_format_words(list)) {
        // Words that select nothing count towards the limit too, so a number in 21st place is
        // ignored.
        if (used++ == kMaxWords) break;
        // Words that are not whole numbers (OFF, ALL ...) select nothing.
        const auto number = parse_free_int(word);
        // With nf = 2, the list "1 3 OFF" selects fragment 1 only: 3 is above nf and OFF is not a
        // number.
        if (!number || *number < 1 || *number > nf) continue;
        selection[static_cast<std::size_t>(*number - 1)] = 1;
        console.put(fmt::I(*number, 5));
        any = true;
      }
      if (!any) {
        console.write_free("No fragments for the SPDF analysis.");
        // mode refers to the caller's fragments.spdf, so this turns the shell rows off for the
        // rest of the run.
        mode = 0;
      } else {
        console.end_line();
      }
    }
  }
}

// Needs nf, mode, owner, spdf and angular as the map and shell readers left them. The symbol and
// selection vectors get their full size first, since READAT and READSPDF index them by owner.
void set_up_fragments(const Calculation& calc, const Options& options, Fragments& fragments,
                      TextWriter& console) {
  const int nf = fragments.nf;
  fragments.element_symbols.assign(static_cast<std::size_t>(nf), "  ");
  fragments.spdf_selection.assign(static_cast<std::size_t>(nf), 0);
  if (fragments.mode == kModeAtoms) READAT(calc.nbf, fragments.owner, nf, fragments.element_symbols);
  if (fragments.spdf > 0)
    READSPDF(console, fragments.spdf, nf, calc.nbf, fragments.owner, fragments.angular,
             fragments.spdf_selection);
  fragments.op_contributions = options.op_contributions && calc.method == kMpa && nf == 2;
  fragments.pair_count = 1;
  // Counts each pair of different fragments once: nf = 4 gives 4 * 3 / 2 = 6, and nf = 1 gives 0.
  // Outside this case the count stays at 1.
  if (nf <= kMaxSmallFragments && (calc.method == kMpa || calc.method == kMmpa))
    fragments.pair_count = nf * (nf - 1) / 2;
  // Overlap populations need a pair of fragments, at most kMaxSmallFragments of them, and MPA.
  fragments.overlap_populations = calc.method == kMpa && nf >= 2 && nf <= kMaxSmallFragments;
  if (nf > kMaxSmallFragments) {
    const std::string hyphens(49, '-');
    console.write_free(hyphens);
    console.line(" Number of fragments (" + fmt::I(nf, 5) + ") is greater than " +
                 fmt::I(kMaxSmallFragments, 2));
    console.write_free("The calculation of DOS plot data will be skipped.");
    console.write_free(hyphens);
    console.flush();
    platform::pause_seconds(3);
  }
}

void read_ao_labels(const Calculation& calc, Fragments& fragments) {
  const auto nbf = static_cast<std::size_t>(calc.nbf);
  fragments.ao_labels.assign(nbf, std::string(12, ' '));
  if (!reads_ao_labels(calc.package_code)) return;
  // Depends on the counts alone, so a map that happens to define as many fragments as there are
  // basis functions also brings the HTML table.
  if (fragments.nf == calc.nbf) fragments.html = true;
  TextReader file;
  open_required(file, files::kAoLabels, "The file INPUT.ao is not found.");
  fragments.ao_labels = read_first_words(file, files::kAoLabels, nbf, 12);
}

void READS(int nbf, Matrix& overlap) {
  TextReader file;
  open_required(file, files::kOverlap, " The file INPUT.o is not found!");
  const auto n = static_cast<std::size_t>(nbf);
  // The expected number of values, one triangle without its diagonal (6 for n = 4), is checked
  // against the file size before the full n by n matrix is allocated, so a wrong count is met
  // before that memory is asked for.
  check_room(files::kOverlap, file.size(), n * (n - 1) / 2);
  overlap.resize(n, n, 0.0);
  read_overlap_triangle(file, files::kOverlap, n, overlap.data(), n);
}

// SCPA and ZDO read no overlap file and get a matrix without elements, so code that indexes it
// must first check the method.
Matrix read_overlap(const Calculation& calc) {
  Matrix overlap;
  if (calc.method == kMpa || calc.method == kMmpa) READS(calc.nbf, overlap);
  return overlap;
}

}  // namespace qorix::composition
