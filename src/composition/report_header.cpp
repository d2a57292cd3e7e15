/*
 * Names the run's report, opens it with the optional HTML report, readies the energy and symmetry
 * inputs for the MO loop, and writes everything that precedes the composition table.
 * write_report_header drives the helpers: the base name is built first because the file names
 * derive from it, then the files are opened, then the text follows. The calculation and the
 * fragment set-up are read as finished data, and the writers stay open for the sections after the
 * header.
 */
#include "composition/report_header.hpp"

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fragment_files.hpp"
#include "common/intermediate_files.hpp"
#include "common/package_names.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::composition {
namespace {

constexpr std::size_t kLabelLength = 50;

// The energy reader is left past its first two records, where the loop starts reading; a failed
// skip ends in unreadable_file.
void open_loop_inputs(LoopFiles& files) {
  open_intermediate(files.symmetry, files::kSymmetry, MissingFile{"The file INPUT.g is not found."});
  open_intermediate(files.energies, files::kEnergies, MissingFile{"Error opening the file INPUT.e"});
  FreeFormatReader in(files.energies);
  if (!in.skip(2)) unreadable_file(files::kEnergies, in);
}

// Atom and user modes send the fragment count to both the report and the console, but the user
// table, one row per fragment, goes to the report alone.
void describe_fragments(const Fragments& fragments, Outputs& outputs) {
  TextWriter& report = outputs.report;
  TextWriter& console = outputs.console;
  if (fragments.mode == kModeAtoms) {
    const std::string line =
        " Number of atoms:" + fmt::I(fragments.nf, 5) + "; every atom is a fragment.";
    report.line(line);
    console.line(line);
  } else if (fragments.mode == kModeBasis) {
    report.write_free("Every basis function is a fragment");
    console.write_free("Every basis function is a fragment");
  } else if (fragments.mode == kModeUser) {
    const std::string line = " Number of fragments:" + fmt::I(fragments.nf, 5);
    report.line(line);
    console.line(line);
    // Tested before the read so that an absent or unreadable table stops the run with this
    // message.
    if (platform::file_state(files::kFragmentTable) != platform::FileState::kReadable)
      throw QorixError(kErrFileMissing, "\nThe file INPUT.s03 is not found.", files::kFragmentTable);
    const std::vector<FragmentEntry> table =
        read_fragment_table(files::kFragmentTable, fragments.nf, kLabelLength);
    for (std::size_t k = 0; k < table.size(); ++k) {
      const FragmentEntry& entry = table[k];
      const std::string label = fmt::left_justify(entry.label, static_cast<int>(kLabelLength));
      std::string line = " Fragment" + fmt::I(static_cast<long long>(k + 1), 4) + " (";
      if (entry.type == 2) line += fmt::I(entry.listed, 4) + " atoms, ";
      line += fmt::I(entry.basis_count, 4) + " orbitals): " + label;
      report.line(line);
    }
  }
}

}  // namespace

// Methods other than MPA and MMPA, ZDO included, take the SCPA stem. The suffix keeps runs with
// different fragment modes apart: MMPA with 4 user fragments gives Qorix-MMPA-fr4.
std::string output_base_name(int method, int fragment_mode, int nf) {
  std::string name = method == kMpa ? "Qorix-MPA" : method == kMmpa ? "Qorix-MMPA" : "Qorix-SCPA";
  if (fragment_mode == kModeUser) name += "-fr" + std::to_string(nf);
  if (fragment_mode == kModeBasis) name += "-orb";
  if (fragment_mode == kModeAtoms) name += "-atom";
  return name;
}

const char* package_name(int package_code) {
  // The qualifier is needed: inside this namespace the plain name finds the one-argument function
  // above, which hides the shared one.
  return qorix::package_name(package_code, {"ZINDO(Gaussian)", "ZINDO", "CNDO/INDO"});
}

void write_report_header(const Calculation& calc, const Options& options,
                         const Fragments& fragments, Outputs& outputs, LoopFiles& files) {
  outputs.base_name = output_base_name(calc.method, fragments.mode, fragments.nf);
  outputs.report = TextWriter(outputs.base_name + ".txt");
  open_loop_inputs(files);
  TextWriter& report = outputs.report;
  TextWriter& html = files.html;
  // Without this flag the HTML writer is never assigned here, so each write to it below sits
  // behind the same test.
  const bool with_html = fragments.html;
  const std::string revision = fmt::F(kRevision, 4, 2);
  if (with_html) {
    html = TextWriter(outputs.base_name + ".html");
    for (const char* text : {"<html>", "<head>", "<title>Qorix output</title>", "</head>",
                             "<body>", "<font size=2>"})
      html.write_free(text);
    html.line("<p><b>Qorix</b> Revision " + revision);
  }
  report.line(" Qorix Revision " + revision);
  const std::string date = platform::clock_text();
  report.write_free("This file was created on ", date);
  report.write_free("Calculations from ", package_name(calc.package_code));
  report.line(" " + std::string(fmt::trim_right(calc.title_records[0])));
  // The molecule line takes the shortened title, not title_records[1]; the other three records are
  // printed by their 0-based index.
  report.line(" Molecule: " + std::string(fmt::trim_right(calc.title)));
  report.line(" Details: " + std::string(fmt::trim_right(calc.title_records[2])));
  report.line(" Source file: " + std::string(fmt::trim_right(calc.title_records[3])));
  if (with_html) {
    html.write_free("This file was created on ", date);
    // Ends the small type begun with the page. The paragraph opened next is closed after the
    // population analysis line.
    html.write_free("</font>");
    html.write_free("<font size=3><p>Calculations from ", package_name(calc.package_code));
  }
  const std::string label = fmt::left_justify(calc.method_label, 12);
  report.write_free("Population analysis: ", label);
  report.line(fmt::I(calc.nbf, 5) + " orbitals(" + fmt::I(calc.nmo, 5) + " canonical)" +
              fmt::I(calc.nocc[0], 4) + " alpha +" + fmt::I(calc.nocc[1], 4) + " beta electrons");
  if (with_html) {
    html.write_free("Population analysis: ", label);
    html.write_free("</p>");
  }
  describe_fragments(fragments, outputs);
  if (options.master) {
    report.end_line();
    report.write_free(" Orb#  Frag#  Shell  ");
    report.write_free(std::string(41, '-'));
    // i is the 1-based number shown, k the 0-based index; owner, angular and ao_labels must each
    // hold nbf entries.
    for (int i = 1; i <= calc.nbf; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      report.line(fmt::I(i, 6) + fmt::I(fragments.owner[k], 6) + fmt::I(fragments.angular[k], 6) + "  " +
                  fragments.ao_labels[k]);
    }
  }
  report.end_line();
  if (options.net_populations)
    report.write_free("COMPOSITIONS OF MOLECULAR ORBITALS (NET and GROSS CONTRIBUTIONS, %)");
  else
    report.write_free("COMPOSITIONS OF MOLECULAR ORBITALS (GROSS CONTRIBUTIONS, %)");
  if (fragments.overlap_populations)
    report.write_free("AND OVERLAP POPULATIONS (OP) BETWEEN FRAGMENTS");
  // Flushed before the pause so that the fragment description is on the screen while the run
  // waits.
  outputs.console.flush();
  platform::pause_seconds(3);
}

}  // namespace qorix::composition
