/*
 * Small helpers that delete files, check that a program is present, build file names and split
 * lines into words. GETNUMBERS hands its line to NUMBEROFWORDS, which scans it once and passes
 * each finished word to ADDWORD; the WordTable carries the limits, the words and the overflow flag
 * between them. Positions count from 1, so a start of 0 can mean that no word is open.
 */
#include "common/file_words.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace qorix {

void DELFILE(std::string_view name) { platform::delete_file(name); }

bool FILECHECK(std::string_view program_file) {
  if (platform::find_program(program_file)) return true;
  std::printf("\n%s is missing in the current directory. The program cannot run without it.\n",
              std::string(fmt::trim_right(program_file)).c_str());
  // The prescribed line speaks of the current directory; the programs are looked for only beside
  // the running one, which the user needs to know to put them right.
  const std::string folder = platform::program_folder();
  if (folder.empty()) {
    std::printf(" The folder of the running program cannot be determined; the suite's programs"
                " cannot be found.\n");
  } else {
    std::printf(" The suite's programs are started only from the folder %s.\n", folder.c_str());
  }
  std::fflush(stdout);
  return false;
}

int LINEEND(std::string_view text) {
  int position = static_cast<int>(text.size());
  while (position > 0 && text[position - 1] == ' ') --position;
  return position;
}

std::string FILENAMESUB(std::string_view base, int number) {
  // Trailing blanks go first so that the number joins the name: "INPUT  " with 3 gives "INPUT3".
  std::string name(fmt::trim_right(base));
  if (number != 0) name += std::to_string(number);
  return name;
}

void ADDWORD(WordTable& table, std::string_view line, int& start, int end) {
  // start is the caller's variable: its value is kept before the reset, which happens even when
  // the table is full.
  const int first = start;
  start = 0;
  if (table.words.size() >= table.capacity) {
    table.overflow = true;
    return;
  }
  std::string_view word;
  if (first >= 1 && end >= first && static_cast<std::size_t>(first) <= line.size()) {
    const std::size_t length =
        std::min(static_cast<std::size_t>(end - first + 1), line.size() - (first - 1));
    word = line.substr(static_cast<std::size_t>(first - 1), length);
  }
  std::string entry(word.substr(0, std::min(word.size(), table.entry_length)));
  entry.resize(table.entry_length, ' ');
  table.words.push_back(std::move(entry));
}

void NUMBEROFWORDS(std::string_view line, WordTable& table) {
  table.words.clear();
  table.overflow = false;
  int start = 0;
  int end = 0;
  // Only the blank ends a line's text; a TAB belongs to a word.
  const auto last_text = line.find_last_not_of(' ');
  const int last = last_text == std::string_view::npos ? 0 : static_cast<int>(last_text + 1);
  for (int i = 1; i <= last; ++i) {
    const char c = line[static_cast<std::size_t>(i - 1)];
    if (c == ' ' || c == ',') {
      // Only an open word is added, so neighbouring separators make no empty entries: "1,,2" gives
      // two words.
      if (start > 0) ADDWORD(table, line, start, end);
    } else if (start == 0) {
      start = i;
      end = i;
    } else {
      ++end;
    }
  }
  // A word that reaches the end of the text meets no separator: in "ab, 12" the loop adds 1..2 and
  // this line adds 5..6.
  if (start > 0) ADDWORD(table, line, start, end);
}

bool GETNUMBERS(std::string_view line, std::array<int, 40>& slots) {
  slots.fill(-1);
  WordTable table;
  // With one entry per slot at most, the index j below stays within slots; a 41st word only sets
  // overflow.
  table.capacity = slots.size();
  table.entry_length = 4;
  NUMBEROFWORDS(line, table);
  bool ok = !table.overflow;
  for (std::size_t j = 0; j < table.words.size(); ++j) {
    const auto value = parse_free_int(fmt::trim(table.words[j]));
    if (value) {
      slots[j] = static_cast<int>(*value);
    } else {
      ok = false;  // the slot keeps -1, which ends a list at this point
    }
  }
  return ok;
}

}  // namespace qorix
