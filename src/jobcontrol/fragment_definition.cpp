/*
 * Turns a fragment list into an owner for each basis function and writes the fragment table and
 * map from it. DEFINEFRAGMENTS takes the function count from INPUT.c and, for atom lists, the atom
 * of each function from the existing map, then hands both to ListReader. There the entries of a
 * fragment are first marked in mark_ and then turned into ownership in owner_; functions left
 * unclaimed form one more fragment. Most errors only set result_ and reading goes on, so one run
 * can report several; the map is deleted afterwards.
 */
#include "jobcontrol/fragment_definition.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>
#include <vector>

#include "common/constants.hpp"
#include "common/error.hpp"
#include "common/file_words.hpp"
#include "common/fortran_format.hpp"
#include "common/fragment_files.hpp"
#include "common/text_reader.hpp"
#include "jobcontrol/console_text.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace qorix::jobcontrol {
namespace {

namespace box = platform::box;
constexpr std::size_t kLabelLength = 80;
// Entries taken from one line of the list; a range (0, first, last) uses three of these slots.
constexpr int kSlots = 40;

// Tells whether the listed numbers are basis functions or atoms; the value is also written to the
// fragment table.
enum FragmentType : int { kBasisFunctionList = 1, kAtomList = 2 };

// The inside must be as wide as the 16 bars: 11 characters of text, 4 for the number and 1 blank.
void print_fragment_box(int fragment) {
  out_line(box_line(1, box::kTopLeft, platform::repeat(box::kH, 16), box::kTopRight));
  out_line(box_line(1, box::kV, "  Fragment " + fmt::I(fragment, 4) + " ", box::kV));
  out_line(box_line(1, box::kBottomLeft, platform::repeat(box::kH, 16), box::kBottomRight));
}

void print_no_leftovers_box() {
  out_line(box_line(1, box::kTopLeft, platform::repeat(box::kH, 15), box::kTopRight) + " ");
  out_line(box_line(1, box::kV, " No Leftovers  ", box::kV) + " ");
  out_line(box_line(1, box::kBottomLeft, platform::repeat(box::kH, 15), box::kBottomRight) + " ");
}

void report_fragment_error(int fragment, const std::string& detail) {
  out_line();
  out_line(" There is an error in Fragment " + fmt::I(fragment, 4));
  out_line(detail);
}

// Entries are read from their first four characters, so a longer one (12345, 00005) would
// silently name another basis function; the first such entry of the line, or an empty text.
std::string overlong_entry(std::string_view line) {
  // Both limits come from the line itself, so no word can be cut and none can be left out of the
  // table: a line of n characters holds at most n words of at most n characters.
  WordTable words;
  words.capacity = line.size() + 1;
  words.entry_length = line.size();
  NUMBEROFWORDS(line, words);
  for (const std::string& word : words.words) {
    const std::string_view text = fmt::trim_right(word);
    if (text.size() > 4) return std::string(text);
  }
  return {};
}

// Record 7 of INPUT.c starts with the number of basis functions.
int read_basis_count() {
  // Returns 0 after reporting a failure; a real count is at least 1, so the caller can tell the
  // two apart.
  TextReader reader(files::kCoefficients);
  FreeFormatReader records(reader);
  std::array<int, 7> counts{};
  if (!records.skip(6) || !records.read(std::span<int>(counts)) || counts[0] < 1) {
    out_line();
    out_line(" The number of basis functions cannot be read from record 7 of INPUT.c.");
    return 0;
  }
  return counts[0];
}

// One fragment of the list as it is read.
struct Fragment {
  std::string label = std::string(kLabelLength, ' ');
  int type = kBasisFunctionList;
  // Counts entries as listed, with duplicates and out-of-range single numbers included; in an atom
  // list these are atoms.
  int listed = 0;
  // Counts the basis functions the fragment ends up with, so it can differ from listed: 2 listed
  // atoms with 5 functions each give 10 here.
  int owned = 0;
};

// Reads one list from start to end; run() is meant to be called once, since the marks, owners and
// result are never reset. Fragments, functions and atoms are numbered from 1, so element 0 of the
// tables indexed by them stays unused.
class ListReader {
 public:
  ListReader(const std::string& list_file, int basis_count, const std::vector<int>& atom_of,
             bool atom_list)
      : reader_(list_file),
        basis_count_(basis_count),
        atom_of_(atom_of),
        atom_list_(atom_list),
        mark_(static_cast<std::size_t>(basis_count) + 1, 0),
        owner_(static_cast<std::size_t>(basis_count) + 1, 0) {
    for (int atom : atom_of_) atom_count_ = std::max(atom_count_, atom);
    // Inverts atom_of_, which counts from 0, into a list of functions for each atom. With an atom
    // list atom_of_ must therefore hold an entry for each basis function; without one it may be
    // empty.
    if (atom_list_) {
      functions_of_atom_.resize(static_cast<std::size_t>(atom_count_) + 1);
      for (int i = 1; i <= basis_count_; ++i)
        functions_of_atom_[static_cast<std::size_t>(atom_of_[i - 1])].push_back(i);
    }
  }

  int run();

 private:
  bool read_fragment(int k, Fragment& fragment);
  void claim_entry(int k, int value, int& listed);
  void give_marked_items(int k, const Fragment& fragment);
  void give(int k, int basis_function, int printed_number);
  void write_files(const std::vector<Fragment>& fragments) const;

  TextReader reader_;
  int basis_count_;
  // Only a reference: the vector must outlive the reader.
  const std::vector<int>& atom_of_;
  bool atom_list_;
  int atom_count_ = 0;
  std::vector<std::vector<int>> functions_of_atom_;
  std::vector<int> mark_;   // the fragment that listed the item last
  std::vector<int> owner_;  // 0 while unclaimed
  int result_ = kFragmentsDefined;
};

// Takes a single positive entry. The limit is the number of basis functions even in an atom list,
// because mark_ has only that many elements; the tighter limit for atoms is checked in
// give_marked_items, when the type is known.
void ListReader::claim_entry(int k, int value, int& listed) {
  ++listed;
  if (value > basis_count_) {
    report_fragment_error(k, " The listed number " + fmt::I(value, 4) +
                                 " exceeds the number of AOs (" + fmt::I(basis_count_, 4) + ")");
    result_ = kFragmentListErrors;
  } else if (mark_[static_cast<std::size_t>(value)] == k) {
    // Marks need no clearing between fragments: an earlier fragment left its own number here,
    // which differs from k, so only a repeat within fragment k matches.
    out_line();
    out_line(" There is a duplication in Fragment " + fmt::I(k, 4));
    result_ = kFragmentListErrors;
  } else {
    mark_[static_cast<std::size_t>(value)] = k;
  }
  out(fmt::I(value, 5));
}

// Reads the entry lines and the label of fragment k. False when the file ended early.
bool ListReader::read_fragment(int k, Fragment& fragment) {
  int listed = 0;
  int range_slots_owed = 0;  // ends of a range that a full line left for the next one
  bool complete = false;
  std::string_view line;
  // A positive slot is an entry, 0 opens a range and a negative one ends the entries; until that
  // comes, the next line continues the same fragment.
  while (!complete) {
    if (!reader_.next(line)) return false;
    std::array<int, kSlots> slots{};
    if (!GETNUMBERS(line, slots)) {
      report_fragment_error(k, " The line \"" + std::string(fmt::trim_right(line)) +
                                   "\" holds more than 40 entries or an entry that is not a"
                                   " whole number.");
      result_ = kFragmentListErrors;
    }
    if (const std::string entry = overlong_entry(line); !entry.empty()) {
      report_fragment_error(k, " The entry " + entry +
                                   " has more than four characters; only numbers of up to four"
                                   " characters can be listed.");
      result_ = kFragmentListErrors;
    }
    // Skips the range ends that belong to a 0 near the end of the previous line, which would
    // otherwise be taken as entries of their own.
    int j = std::min(range_slots_owed, kSlots);
    range_slots_owed = 0;
    for (; j < kSlots; ++j) {
      const int value = slots[static_cast<std::size_t>(j)];
      if (value > 0) {
        claim_entry(k, value, listed);
      } else if (value == 0) {
        // With 40 slots, a 0 in slot 37 (counted from 0) still has both ends on the line. In slot
        // 38 one end is missing and 38 + 3 - 40 = 1 is owed; in slot 39 two are.
        if (j + 2 >= kSlots) {
          range_slots_owed = j + 3 - kSlots;
          report_fragment_error(k, " A range (0, first, last) must stand on one line.");
          result_ = kFragmentListErrors;
          break;
        }
        int first = slots[static_cast<std::size_t>(j + 1)];
        int last = slots[static_cast<std::size_t>(j + 2)];
        j += 2;
        // The ends may come in either order: 0 5 3 lists 3, 4 and 5 and adds 3 to the count.
        if (first > last) std::swap(first, last);
        bool reported = false;
        if (first < 1) {
          report_fragment_error(k, " The listed number " + fmt::I(first, 4) + " is less than 1.");
          reported = true;
        }
        if (last > basis_count_) {
          report_fragment_error(k, " The listed number " + fmt::I(last, 4) +
                                       " exceeds the number of AOs (" +
                                       fmt::I(basis_count_, 4) + ")");
          reported = true;
        }
        if (reported) {
          result_ = kFragmentListErrors;
          // The range is dropped as a whole, since its members would index mark_ outside its
          // bounds; j already stands on its last slot.
          continue;
        }
        for (int member = first; member <= last; ++member) {
          ++listed;
          if (mark_[static_cast<std::size_t>(member)] == k) {
            out_line();
            out_line(" Duplication in Fragment " + std::to_string(k));
            result_ = kFragmentListErrors;
          } else {
            mark_[static_cast<std::size_t>(member)] = k;
          }
          out(fmt::I(member, 5));
        }
      } else {
        // -2 declares the numbers to be atoms, which is known only after they were read; that is
        // why they are marked first and given to the fragment later.
        if (value == -2) {
          if (atom_list_) {
            fragment.type = kAtomList;
          } else {
            out_line();
            out_line("Atom list is not available for this QM output! ");
            out_line("Only a list of orbitals is allowed. ");
            result_ = kFragmentListErrors;
          }
        }
        complete = true;
        break;
      }
    }
  }

  fragment.listed = listed;
  out_line();
  out_line(std::string(fragment.type == kAtomList ? " Number of atoms:" : " Number of orbitals:") +
           fmt::I(listed, 5));
  // The label is the line after the one with the negative entry; whatever followed that entry is
  // ignored.
  if (!reader_.next(line)) return false;
  fragment.label = fmt::left_justify(line, static_cast<int>(kLabelLength));
  out_line(" Label: " + fragment.label);
  return true;
}

// The first fragment to claim a function keeps it. printed_number is the number as listed, which
// in an atom list is the atom and not the function.
void ListReader::give(int k, int basis_function, int printed_number) {
  int& owner = owner_[static_cast<std::size_t>(basis_function)];
  if (owner == 0) {
    owner = k;
    return;
  }
  out_line(" Duplication in Fragments " + fmt::I(k, 4) + " and " + fmt::I(owner, 4) + " AO:" +
           fmt::I(printed_number, 5));
  result_ = kFragmentListErrors;
}

// Must run right after fragment k is read: a later fragment listing the same item overwrites its
// mark, and the clash would then go unnoticed.
void ListReader::give_marked_items(int k, const Fragment& fragment) {
  for (int item = 1; item <= basis_count_; ++item) {
    if (mark_[static_cast<std::size_t>(item)] != k) continue;
    if (fragment.type == kBasisFunctionList) {
      give(k, item, item);
    } else if (item > atom_count_) {
      report_fragment_error(k, " The listed atom " + fmt::I(item, 4) +
                                   " exceeds the number of atoms (" + fmt::I(atom_count_, 4) +
                                   ")");
      result_ = kFragmentListErrors;
    } else {
      for (int i : functions_of_atom_[static_cast<std::size_t>(item)]) give(k, i, item);
    }
  }
}

// Without a readable count nothing is written; after any later list error the files are still
// written, and the caller removes the map.
int ListReader::run() {
  FreeFormatReader records(reader_);
  int count = 0;
  if (!records.read(count) || count < 0) {
    out_line();
    out_line(" The number of fragments cannot be read from the first line of the list.");
    return kFragmentListErrors;
  }
  out_line(box_line(1, "", std::to_string(count), ""));

  std::vector<Fragment> fragments;
  // The announced count is not yet confirmed by the file, so the memory reserved for it is capped;
  // the vector still grows beyond that if needed.
  fragments.reserve(static_cast<std::size_t>(std::min(count, 100000)) + 1);
  for (int k = 1; k <= count; ++k) {
    print_fragment_box(k);
    out(" Centers: ");
    Fragment& fragment = fragments.emplace_back();
    if (!read_fragment(k, fragment)) {
      out_line();
      out_line(" The fragment list ends before fragment " + std::to_string(k) +
               " and its label are complete (" + std::to_string(count) + " fragments announced).");
      result_ = kFragmentListErrors;
      // Only the fragments read so far exist; "Leftovers" follows the last of them.
      give_marked_items(k, fragment);
      // Keeps count equal to the number of fragments in the vector, on which the leftover number
      // count + 1 relies.
      count = k;
      break;
    }
    give_marked_items(k, fragment);
    if (count <= 10) platform::pause_seconds(2);
  }
  reader_.close();

  out_line();
  out_line("Checking for the leftovers...");
  int leftovers = 0;
  for (int i = 1; i <= basis_count_; ++i) {
    if (owner_[static_cast<std::size_t>(i)] != 0) continue;
    // With 10 functions and 2 fragments owning 1 to 6, functions 7 to 10 get owner 3, which is the
    // entry added below at index 2.
    owner_[static_cast<std::size_t>(i)] = count + 1;
    ++leftovers;
  }
  out_line();
  if (leftovers == 0) {
    print_no_leftovers_box();
  } else {
    Fragment& rest = fragments.emplace_back();
    rest.label = fmt::left_justify("Leftovers", static_cast<int>(kLabelLength));
    rest.listed = leftovers;
    print_fragment_box(count + 1);
    out_line(" Number of orbitals: " + fmt::I(leftovers, 5));
  }
  // Each owner is now between 1 and the size of the vector, because unclaimed functions were
  // numbered above; a 0 left here would index before its start.
  for (int i = 1; i <= basis_count_; ++i)
    ++fragments[static_cast<std::size_t>(owner_[static_cast<std::size_t>(i)] - 1)].owned;
  platform::pause_seconds(3);

  write_files(fragments);
  return result_;
}

void ListReader::write_files(const std::vector<Fragment>& fragments) const {
  std::vector<FragmentEntry> table;
  table.reserve(fragments.size());
  for (const Fragment& fragment : fragments)
    table.push_back({fragment.label, fragment.type, fragment.listed, fragment.owned});
  write_fragment_table(files::kFragmentTable, table);
  FragmentMap map;
  map.mode = 0;
  // Drops the unused element 0, so that the map starts with basis function 1.
  map.owner.assign(owner_.begin() + 1, owner_.end());
  write_fragment_map(files::kFragmentMap, map, MapLayout::kFragments);
}

// Removes the map so that no later step takes a faulty or outdated one for the fragments of this
// list.
void report_list_failed() {
  out_line();
  out_line("Error in the fragment list file. Please check the manual...");
  DELFILE(files::kFragmentMap);
  platform::pause_seconds(3);
}

}  // namespace

// Returns kFragmentsDefined only for a list without errors. Running out of memory has its own
// result, while other exceptions, apart from a QorixError while the atom map is read, pass to the
// caller.
int DEFINEFRAGMENTS(const std::string& list_file, bool atom_list) {
  if (!platform::file_exists(files::kCoefficients)) {
    out_line();
    out_line("The file INPUT.c is not found!");
    return kFragmentListErrors;
  }
  const int basis_count = read_basis_count();
  if (basis_count < 1) {
    report_list_failed();
    return kFragmentListErrors;
  }
  out_line();
  out_line(" Reading the fragment list from the file " + list_file);

  try {
    std::vector<int> atom_of;
    if (atom_list) {
      std::optional<FragmentMap> map;
      try {
        // Has to come before the list is processed, because ListReader writes its own map under
        // the same file name.
        map = read_fragment_map(files::kFragmentMap, basis_count);
      } catch (const QorixError& error) {
        out_line();
        out_line(std::string(" ") + error.what());
      }
      if (!map) {
        out_line(" The atom of each basis function cannot be taken from INPUT.ind.");
        report_list_failed();
        return kFragmentListErrors;
      }
      atom_of = std::move(map->owner);
    }
    if (!platform::file_exists(list_file)) {
      out_line(" The fragment list file " + list_file + " cannot be opened.");
      report_list_failed();
      return kFragmentListErrors;
    }
    ListReader reader(list_file, basis_count, atom_of, atom_list);
    const int result = reader.run();
    if (result != kFragmentsDefined) report_list_failed();
    return result;
  } catch (const std::bad_alloc&) {
    out_line(" Out of memory...");
    return kFragmentsNoMemory;
  }
}

}  // namespace qorix::jobcontrol
