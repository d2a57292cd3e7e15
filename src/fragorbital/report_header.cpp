/*
 * Prints the opening block of a report from the run's settings and a filled calculation table,
 * adding the titles when the coefficient file exists. The table rows depend on table.calc holding
 * the molecule first and the fragments after it in order, and on every cell being five characters
 * wide.
 */
#include "fragorbital/report_header.hpp"

#include <algorithm>

#include "common/constants.hpp"
#include "common/package_names.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"
#include "platform/console.hpp"

namespace qorix::fragorbital {
namespace {

const char* package_name(int code) {
  // The qualification is needed: inside this namespace the plain name finds this one-argument
  // function, which hides the shared one.
  return qorix::package_name(code, {"ZINDO(in Gaussian)", "ZINDO package", "CNDO/INDO package"});
}

// All labels are five characters wide, blanks for an unknown mode included, so the package name
// after them keeps its column.
const char* method_label(int overlap_mode) {
  switch (overlap_mode) {
    case kOverlapScpa: return "SCPA ";
    case kOverlapZdo: return "ZDO  ";
    case kOverlapMulliken: return "MPA  ";
    default: return "     ";
  }
}

// Each value takes five columns, the width of " Fr." and one digit in the heading. The callbacks
// are plain function pointers, so a lambda passed here cannot capture anything.
void count_row(TextWriter& target, const char* head, const CalculationTable& table,
               int (*value)(const Calculation&)) {
  std::string row = std::string(" ") + head;
  for (const Calculation& c : table.calc) row += fmt::I(value(c), 5);
  target.line(row);
}

}  // namespace

void PACKAGE(TextWriter& target, int package_code) {
  target.put(std::string(" ") + package_name(package_code));
}

void HEADER(TextWriter& target, float revision, int package_code, int overlap_mode,
            const CalculationTable& table) {
  target.line(" Qorix-FO Revision " + fmt::F(revision, 4, 2));
  target.write_free("Created ", platform::clock_text(), " from ", method_label(overlap_mode));
  PACKAGE(target, package_code);
  TextReader titles;
  // A missing file gives false here instead of ending the run, as a run that builds a guess has no
  // such file; one line end then takes the place of the titles.
  if (open_intermediate(titles, files::kCoefficients,
                        MissingFile{std::string("Error opening the file ") + files::kCoefficients, true})) {
    static const char* const kLeads[4] = {" ", " Molecule: ", " Details:", " Source file: "};
    // The fourth record is also where read_cards_energy finds the name of the package output.
    const auto records = read_records(titles, files::kCoefficients, 4, 128);
    for (std::size_t r = 0; r < 4; ++r) {
      target.put(kLeads[r]);
      target.line(fmt::trim_right(records[r]));
    }
  } else {
    target.end_line();
  }
  std::string heads = "                   Molecule";
  for (int k = 1; k <= table.nf; ++k) heads += " Fr." + fmt::I(k, 1);
  target.line(heads);
  count_row(target, "# of basis functions:", table, [](const Calculation& c) { return c.basis_count; });
  count_row(target, "# of alpha electrons:", table, [](const Calculation& c) { return c.occupied[0]; });
  count_row(target, "# of beta  electrons:", table, [](const Calculation& c) { return c.occupied[1]; });
  if (package_code == kPkgGaussian)
    count_row(target, "              charge:", table, [](const Calculation& c) { return c.charge; });
  target.put(" Employed spin model :");
  // Every calculation must add exactly five characters; a value other than 0, 1 or 2 would print
  // nothing and shift the columns after it.
  for (const Calculation& c : table.calc) {
    if (c.spin_sets == 0) target.put("     ");
    if (c.spin_sets == 1) target.put("    R");
    if (c.spin_sets == 2) target.put("    U");
  }
  target.end_line();
  target.put(" Alpha<->Beta FO swap:");
  for (const Calculation& c : table.calc) target.put(c.flipped() ? "  Yes" : "   No");
  target.end_line();
}

}  // namespace qorix::fragorbital
