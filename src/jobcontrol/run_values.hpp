#pragma once
// What the driver decides once per run and carries from step to step.
#include <string>

namespace qorix::jobcontrol {

struct RunValues {
  std::string output_file;    // first file to convert ("fragm1.log" in new-guess mode)
  std::string fragment_file;  // user-defined fragment file, when one was named
  bool fo_mode = false;
  bool new_guess = false;       // only the fragment output files are converted
  bool user_fragments = false;  // the user-defined fragment file exists
  bool atom_list = false;       // the converter's atom map existed after the first Qorix-L run
  bool cleanup = true;          // final job-end run after a successful job
  bool master = false;          // no final job-end run at all
  int package_code = 0;         // kept from one converted file to the next
  int overlap_mode = 1;
  int fragment_count = 0;
};

}  // namespace qorix::jobcontrol
