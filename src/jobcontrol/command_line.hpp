#pragma once
// The driver's start: banner, the output file name and second word from the command line or the
// prompt, and the choice between an ordinary run, FO mode and new-guess mode.
#include <string>
#include <string_view>

#include "jobcontrol/run_values.hpp"

namespace qorix::jobcontrol {

struct AnswerWords {
  int count = 1;
  std::string first;   // with count 2: the text up to and including the splitting blank
  std::string second;  // with count 2: everything after that blank, its leading blanks kept
};

// Splits a typed answer at its first blank that has at least two characters after it (up to the
// last non-blank one); any other line is one word.
AnswerWords NUMBEROFWORDS2(std::string_view line);

void print_banner();

// Fills the output file name, FO mode, new-guess mode and the user-defined fragment file. Asks
// again until an existing file (not a folder) is named; at end of input the program ends with
// a non-zero exit status, since no job has run.
void take_output_file(RunValues& run, int argc, char** argv);

}  // namespace qorix::jobcontrol
