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

void print_file_list(RunState& st) {
  TextWriter& console = st.console;
  const std::string lead = "      orbital compositions -> ";
  console.end_line();
  console.write_free("The results are recorded to the following files:");
  console.write_free(std::string(48, '-'));
  console.line(lead + st.base_name + ".txt");
  if (st.opt(kSlotHtml) == 1) console.line(lead + st.base_name + ".html");
  if (st.attribute_file_written) console.line(lead + st.attribute_file_name);
  // A file the run could not create is not listed (the console named it when it failed).
  auto listed = [&](const char* what, const char* suffix) {
    const std::string name = st.base_name + suffix;
    if (std::find(st.unwritten_files.begin(), st.unwritten_files.end(), name) ==
        st.unwritten_files.end())
      console.line(what + name);
  };
  if (st.nf <= kMaxSmallFragments) {
    listed("       line PDOS/TDOS data -> ", "-DOS-line.txt");
    listed(" continuous PDOS/TDOS data -> ", "-DOS.txt");
  }
  if (st.opt(kSlotOverlapPops) > 0) {
    listed("      line OPDOS plot data -> ", "-OPDOS-line.txt");
    listed("continuous OPDOS plot data -> ", "-OPDOS.txt");
  }
  if (writes_cube_scripts(st)) {
    console.line("Gaussian cube script, UNIX -> Qorix-cube.bat");
    console.line("      cube script, Windows -> Qorix-cube-win.bat");
  }
}

}  // namespace

void run(RunState& st) {
  TextWriter& console = st.console;
  st.opts.fill(0);
  print_banner(console);
  scan_parameter_file(st.opts);
  print_option_echo(console, st.opts);
  console.flush();
  platform::pause_seconds(4);

  LoopFiles files;
  read_coefficient_header(st, files.coefficients);
  read_fragment_map(st);
  read_shell_numbers(st);
  set_up_fragments(st);
  read_ao_labels(st);
  read_overlap(st);
  write_report_header(st, files);
  run_composition_loop(st, files);
  // The later outputs need no overlap matrix: its memory goes back before they scan the log.
  st.overlap = Matrix();

  write_population_outputs(st);

  st.report.close();
  write_cube_scripts(st);
  print_file_list(st);
  console.flush();
  StatusRecord record;
  record.package_code = st.package_code;
  record.fifth = st.method;
  write_status_record(record);
}

int run_program() {
  RunState st;
  st.console = TextWriter::standard_output();
  auto stop = [&](const QorixError& error) {
    st.report.close();
    run_error_routine(st.console, [&] { ET(st.console, error); });
  };
  run_guarded([&] { run(st); }, stop, kErrFormat);
  st.console.flush();
  return 0;
}

}  // namespace qorix::composition
