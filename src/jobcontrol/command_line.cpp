/*
 * Settles the input file and the mode of the job. take_output_file gets one or two words, from the
 * arguments first and from the prompt after a rejection, and tests them in a loop until an output
 * file is accepted; the same words select FO mode, new-guess mode or a user-defined fragment file
 * in RunValues. A typed line is split by NUMBEROFWORDS2, while arguments arrive already separated.
 * print_banner takes no part in this and only writes to the console.
 */
#include "jobcontrol/command_line.hpp"

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/fortran_format.hpp"
#include "jobcontrol/console_text.hpp"
#include "jobcontrol/name_guard.hpp"
#include "jobcontrol/program_main.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::jobcontrol {
namespace {

namespace box = platform::box;

// Only the blank counts as trailing space in a name field.
std::string without_trailing_blanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

bool is_fo_word(std::string_view word) { return without_trailing_blanks(word) == "FO"; }

bool file_present(const std::string& name) { return !name.empty() && platform::file_exists(name); }

// The words of one attempt: the command line first, then each typed answer.
struct Attempt {
  std::string name;
  std::string second;
  // Kept apart from an empty second word: "FO" alone starts new-guess mode, but "FO" followed by
  // an empty argument makes that empty text the file name, which is refused.
  bool has_second = false;
};

Attempt ask_for_name() {
  out_line();
  out_line(" Enter the name of the output file to be processed and,if applicable,");
  out_line(" or the name of the user-defined fragment file; or the the FO keyword");
  out_line(" to generate a new wavefunction from the output files of ");
  out_line(" molecular fragments; or the combination (a file name followed by");
  out_line(" the FO keyword) to perform Qorix-FO calculation:");
  out_line();
  out("  ");
  // Names are taken whole, however long: a cut name could name another file. At end of input no
  // job has run, which the exit status tells.
  const std::string answer = platform::read_answer_or_stop(kExitAfterError);
  out_line("  Processing " + without_trailing_blanks(answer));
  Attempt attempt;
  const AnswerWords words = NUMBEROFWORDS2(answer);
  if (words.count == 2) {
    attempt.name = words.first;
    attempt.second = words.second;
    attempt.has_second = true;
  } else {
    // A one-word answer is stored as typed; take_output_file cuts its trailing blanks.
    attempt.name = answer;
  }
  return attempt;
}

void report_folder(const std::string& name) {
  out_line();
  out_line(name + " is a folder, not a file.");
}

void report_suite_name(const std::string& name) {
  out_line();
  out_line(name + " cannot be used under this name: Qorix deletes or overwrites");
  out_line(" files of this name during a run. Copy it to another name and try again.");
}

}  // namespace

AnswerWords NUMBEROFWORDS2(std::string_view line) {
  AnswerWords words;
  const auto last_text = line.find_last_not_of(' ');
  if (last_text == std::string_view::npos) return words;
  const std::size_t last = last_text + 1;  // L, counted from 1
  for (std::size_t blank = 0; blank < last; ++blank) {
    if (line[blank] != ' ') continue;
    words.first = std::string(line.substr(0, blank + 1));
    // At least two characters must follow the blank. In "a.log FO" last is 8 and the blank is at
    // index 5, so 7 < 8 splits it into "a.log " and "FO". In "a.log F" last is 7, the test fails,
    // and the line stays one word with count 1.
    if (blank + 2 < last) {
      words.second = std::string(line.substr(blank + 1, last - blank - 1));
      words.count = 2;
      return words;
    }
  }
  // The loop may have left a rejected candidate here; with count 1 the caller uses the whole line
  // instead.
  words.first.clear();
  return words;
}

void print_banner() {
  out_line(box_line(27, box::kTopLeft, platform::repeat(box::kH, 17), box::kTopRight));
  out_line(box_line(27, box::kV, "  Q o r i x " + fmt::F(kRevision, 4, 2) + " ", box::kV));
  out_line(box_line(27, box::kBottomLeft, platform::repeat(box::kH, 17), box::kBottomRight));
  const char* lines[] = {
      "This program calculates contributions of fragment orbitals, atoms,",
      "or groups of atoms to molecular orbitals and calculates electron",
      "populations of these fragments, overlap populations between them,",
      "2-, 3-, 4-, 5- and 6-center bond orders, and other MO descriptors.",
  };
  out_line(box_line(1, box::kTopLeft, platform::repeat(box::kH, 70), box::kTopRight));
  for (const char* text : lines) {
    // Padding each text to 70 characters keeps the right border in line with the 70-wide rules
    // above and below.
    out_line(box_line(1, box::kV, fmt::left_justify(std::string("  ") + text, 70), box::kV));
  }
  out_line(box_line(1, box::kV, std::string(70, ' '), box::kV));
  out_line(box_line(1, box::kBottomLeft, platform::repeat(box::kH, 70), box::kBottomRight));
  out_line("  " + platform::repeat(box::kH, 70));
}

void take_output_file(RunValues& run, int argc, char** argv) {
  Attempt attempt;
  if (argc > 1) {
    attempt.name = argv[1];
    attempt.has_second = argc > 2;
    if (attempt.has_second) attempt.second = argv[2];
    out_line("  Processing " + without_trailing_blanks(attempt.name) + " " +
             without_trailing_blanks(attempt.second));
  } else {
    attempt = ask_for_name();
  }

  // The first pass tests the attempt obtained above. Each continue runs the loop's step
  // expression, which prompts for a new one, so rejected arguments lead to the prompt as well.
  for (;; attempt = ask_for_name()) {
    // Each attempt alone decides the modes; nothing of a rejected one remains.
    run.fo_mode = false;
    run.new_guess = false;
    run.user_fragments = false;
    run.fragment_file.clear();

    std::string name = without_trailing_blanks(attempt.name);
    if (name == "FO") {
      run.fo_mode = true;
      if (attempt.has_second) {
        name = without_trailing_blanks(attempt.second);
      } else {
        // "FO" without a second word names no file, so the fixed name fragm1.log stands in and
        // must pass the same tests as a typed name.
        run.new_guess = true;
        name = "fragm1.log";
      }
    }
    // Tested ahead of file_present so that a folder gets its own message.
    if (platform::is_folder(name)) {
      report_folder(name);
      continue;
    }
    if (!file_present(name)) {
      out_line();
      out_line(name + " is not present in the current directory! Make sure that");
      out_line(" you enter the correct name (case-sensitive!).");
      continue;
    }
    if (is_suite_file_name(name)) {
      report_suite_name(name);
      continue;
    }
    // Stored before the second word is examined. If the fragment file is then refused for its
    // name, the next accepted attempt overwrites this value.
    run.output_file = name;

    const std::string second = without_trailing_blanks(attempt.second);
    if (attempt.has_second && !second.empty()) {
      // Handles the order "x.log FO". In the order "FO x.log" the second word is the output file
      // itself, and fo_mode, already true, keeps it from being taken as a fragment file below.
      if (is_fo_word(second)) run.fo_mode = true;
      if (!run.fo_mode) {
        // A fragment file that is there but cannot be read (a folder) stops the job before
        // anything runs: the fragments the user asked for cannot be known.
        const platform::FileState state = platform::file_state(second);
        if (state == platform::FileState::kNotReadable)
          throw QorixError(kErrFileMissing, "The fragment file " + second + " cannot be read.", second);
        if (state == platform::FileState::kReadable) {
          if (is_suite_file_name(second)) {
            report_suite_name(second);
            continue;
          }
          run.fragment_file = second;
          run.user_fragments = true;
        } else {
          // An absent fragment file is reported without a new prompt: user_fragments stays false,
          // fragment_file stays empty, and the function returns with the output file accepted.
          out_line();
          out_line(" Fragment file " + second);
          out_line(" is not present in the current directory! Make sure that");
          out_line(" you enter the correct name (case-sensitive).");
        }
      }
    }
    return;
  }
}

}  // namespace qorix::jobcontrol
