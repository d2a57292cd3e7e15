// The driver's splitting of a typed answer and its refusal of the suite's own file names.
#include <gtest/gtest.h>

#include "jobcontrol/command_line.hpp"
#include "jobcontrol/name_guard.hpp"

namespace qorix::jobcontrol {
namespace {

TEST(NumberOfWords2, SplitsAtTheFirstBlankWithTwoCharactersAfterIt) {
  struct Case {
    const char* line;
    int count;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"mol.log FO", 2, "mol.log ", "FO"},
      {"FO mol.log", 2, "FO ", "mol.log"},
      {"mol.log  FO", 2, "mol.log ", " FO"},  // further blanks stay in front of word 2
      {"mol.log F", 1, "", ""},               // a single character after the blank
      {"mol.log", 1, "", ""},
      {"FO", 1, "", ""},
      {"", 1, "", ""},
      {"     ", 1, "", ""},
      {" mol.log", 2, " ", "mol.log"},        // a leading blank gives an empty first word
      {"a b c   ", 2, "a ", "b c"},
      {"ab c d", 2, "ab ", "c d"},
  };
  for (const Case& c : cases) {
    const AnswerWords words = NUMBEROFWORDS2(c.line);
    EXPECT_EQ(words.count, c.count) << '"' << c.line << '"';
    if (words.count == 2) {
      EXPECT_EQ(words.first, c.first) << '"' << c.line << '"';
      EXPECT_EQ(words.second, c.second) << '"' << c.line << '"';
    }
  }
}

TEST(SuiteFileNames, RefusesWhatTheSuiteDeletesOrOverwrites) {
  struct Case {
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {"INPUT.c", true},        {"INPUT.log", true},        {"INPUT.qor", true},
      {"qorix.c", true},        {"Qorix.alpha", true},      {"Qorix.txt", true},
      {"jobstat.txt", true},    {"Qorix-MPA-fr3.txt", true}, {"Qorix-fragments.xyz", true},
      {"Qorix-fr12-chimera2.txt", true}, {"Qorix-SCPA-atom-OPDOS.txt", true},
      // Only the names the programs write: a user's own Qorix-*.txt is not one of them.
      {"Qorix-list.txt", false}, {"Qorix-notes.txt", false}, {"Qorix-MO-FO-3.dat", false},
      // The suite deletes and replaces only its exact names: other letter cases are the user's.
      {"input.log", false},     {"QORIX.txt", false},       {"JobStat.TXT", false},
      {"input.c", false},       {"Input.E", false},
      {"Qorix-MO-FO-beta-B2.dat", true}, {"Qorix-guess-cards.gjf", true},
      {"Qorix-fragment-wave.dat", true}, {"Qorix-MPA-orb.html", true},
      {"Qorix-cube.bat", true}, {"Qorix-cube-win.bat", true}, {"./INPUT.e", true},
      {"mol.log", false},       {"fragm1.log", false},      {"INPUT", false},
      {"Qorix-MMPA-orb.html", false}, {"Qorix-MO-energies-a.dat", false},
      {"qorixpar.txt", true},   {"QorixPar.TXT", false},    {"frags.txt", false},
      {"/nonexistent-folder/INPUT.c", false},  // not in the working directory
  };
  for (const Case& c : cases) EXPECT_EQ(is_suite_file_name(c.name), c.refused) << c.name;
}

}  // namespace
}  // namespace qorix::jobcontrol
