/*
 * Carries out one run from the parameter file to the status record and turns fatal errors into a
 * controlled end. run_program owns the parts and sets the console, then calls run under a guard.
 * In run the order is fixed by the data: options, then the coefficient header, then the fragment
 * set-up, then the MO loop, whose results feed the later outputs.
 */
#include "composition/run.hpp"

#include <algorithm>
#include <new>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/status_record.hpp"
#include "composition/error_exit.hpp"
#include "composition/inputs.hpp"
#include "composition/later_outputs.hpp"
#include "composition/mo_loop.hpp"
#include "composition/options.hpp"
#include "composition/report_header.hpp"
#include "platform/console.hpp"

namespace qorix::composition {
namespace {

// The text rows must fill the 50 columns between the borders. The revision row adds up as 12
// blanks, 23 characters of text, 4 for the number and 11 blanks; changing one part shifts the
// right border.
void print_banner(TextWriter& console) {
  using platform::cp437;
  using platform::repeat;
  const std::string h = repeat(cp437(0xC4), 50);
  const std::string v = cp437(0xB3);
  console.write_free(cp437(0xDA), h, cp437(0xBF));
  console.line(" " + v + std::string(12, ' ') + "< Qorix - S > Revision " + fmt::F(kRevision, 4, 2) +
               std::string(11, ' ') + v);
  console.write_free(cp437(0xC3), h, cp437(0xB4));
  console.write_free(v, "      Composition of molecular orbitals           ", v);
  console.write_free(cp437(0xC0), h, cp437(0xD9));
}

// Relies on the base name set by write_report_header and on the flags set by the output sections,
// so it must run after them.
void print_file_list(const Calculation& calc, const Options& options, const Fragments& fragments,
                     Outputs& outputs) {
  TextWriter& console = outputs.console;
  const std::string& base_name = outputs.base_name;
  const std::string lead = "      orbital compositions -> ";
  console.end_line();
  console.write_free("The results are recorded to the following files:");
  console.write_free(std::string(48, '-'));
  console.line(lead + base_name + ".txt");
  if (fragments.html) console.line(lead + base_name + ".html");
  if (outputs.attribute_file_written) console.line(lead + outputs.attribute_file_name);
  auto listed = [&](const char* what, const char* suffix) { console.line(what + base_name + suffix); };
  // The line file depends only on the fragment count, at most 13, while the curve file also needs
  // its flag, because it can be left out.
  if (fragments.nf <= kMaxSmallFragments) {
    listed("       line PDOS/TDOS data -> ", "-DOS-line.txt");
    if (outputs.dos_curves_written) listed(" continuous PDOS/TDOS data -> ", "-DOS.txt");
  }
  if (fragments.overlap_populations) {
    listed("      line OPDOS plot data -> ", "-OPDOS-line.txt");
    if (outputs.opdos_curves_written) listed("continuous OPDOS plot data -> ", "-OPDOS.txt");
  }
  if (writes_cube_scripts(calc, options, fragments)) {
    console.line("Gaussian cube script, UNIX -> Qorix-cube.bat");
    console.line("      cube script, Windows -> Qorix-cube-win.bat");
  }
}

}  // namespace

void run(RunParts& parts) {
  Options& options = parts.options;
  Calculation& calc = parts.calculation;
  Fragments& fragments = parts.fragments;
  Outputs& outputs = parts.outputs;
  TextWriter& console = outputs.console;
  // The caller owns the parts, so the options go back to their defaults before the scan; otherwise
  // settings already in them could survive.
  options = Options();
  print_banner(console);
  scan_parameter_file(options);
  print_option_echo(console, options);
  console.flush();
  platform::pause_seconds(4);

  // Shared by three steps: the coefficient header read leaves its reader at the first MO,
  // write_report_header opens the rest, and the loop reads on from there.
  LoopFiles files;
  read_coefficient_header(options, calc, console, files.coefficients);
  read_fragment_map(calc, fragments);
  read_shell_numbers(calc, options, fragments, console);
  set_up_fragments(calc, options, fragments, console);
  read_ao_labels(calc, fragments);
  {
    // Read before the report is created, so a failure here leaves no new report. The matrix must
    // live through the whole loop, since the population kernel keeps a reference to it.
    const Matrix overlap = read_overlap(calc);
    write_report_header(calc, options, fragments, outputs, files);
    run_composition_loop(calc, options, fragments, overlap, parts.results, outputs, files);
    // The later outputs need no overlap matrix: its memory goes back before they scan the log.
  }

  write_population_outputs(calc, fragments, parts.results, outputs);

  // The population outputs are the last step to receive the report; what follows needs only its
  // name.
  outputs.report.close();
  write_cube_scripts(calc, options, fragments);
  print_file_list(calc, options, fragments, outputs);
  console.flush();
  // Written last, so a step that throws keeps this record from being written.
  StatusRecord record;
  record.package_code = calc.package_code;
  record.fifth = calc.method;
  write_status_record(record);
}

int run_program() {
  RunParts parts;
  TextWriter& console = parts.outputs.console;
  console = TextWriter::standard_output();
  // The report is closed before the error routine runs. The error may also come before the report
  // was opened.
  auto stop = [&](const QorixError& error) {
    parts.outputs.report.close();
    run_error_routine(console, [&] { ET(console, error); });
  };
  run_guarded([&] { run(parts); }, stop, kErrFormat);
  console.flush();
  return 0;
}

}  // namespace qorix::composition
