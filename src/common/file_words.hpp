#pragma once
// File and word routines shared by the driver, the job-end tool, Qorix-S and Qorix-FO.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qorix {

// Deletes the file when it exists (letter case ignored); a missing file does nothing.
void DELFILE(std::string_view name);

// True when the program file exists (looked up as the platform layer starts programs).
// Otherwise prints the empty line and "<name> is missing in the current directory. The program
// cannot run without it." and returns false; the caller stops.
bool FILECHECK(std::string_view program_file);

// Position (from 1) of the last character that is not a blank; 0 for an empty or blank text.
// Only the blank counts: a tab or a NUL ends the scan like any other character.
int LINEEND(std::string_view text);

// Base name without trailing blanks followed by the number without blanks; 0 gives the base.
std::string FILENAMESUB(std::string_view base, int number);

// Word table with a fixed capacity and entry length, so that no caller overruns it.
struct WordTable {
  std::size_t capacity = 40;
  std::size_t entry_length = 4;
  std::vector<std::string> words;  // each cut or blank-filled to entry_length
  bool overflow = false;           // a word arrived when the table was full
};

// Adds characters start..end (1-based, inclusive) of the line as the next word and sets start to
// 0 (no word open). A full table keeps its words and sets overflow.
void ADDWORD(WordTable& table, std::string_view line, int& start, int end);

// Words are the longest runs of characters other than blank and comma.
void NUMBEROFWORDS(std::string_view line, WordTable& table);

// 40 number slots, -1 where no number stands. Returns false on a list error: a word that is not
// an integer, or more than 40 words (the slots then hold what could be read).
bool GETNUMBERS(std::string_view line, std::array<int, 40>& slots);

}  // namespace qorix
