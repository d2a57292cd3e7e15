#pragma once
// One conversion of the driver's loop: the copy to INPUT.qor, the converter's run and the moves
// of its files to their INPUT names.
#include <string>
#include <vector>

namespace qorix::jobcontrol {

// Where INPUT.qor came from: the package output file and the lines of it left out.
struct InputCopy {
  std::string package_file;
  std::vector<long> dropped_lines;
};

// Copies a package output file to INPUT.qor: lines cut at 250 characters and written without
// trailing blanks; a line reporting the package's own missing scratch file is dropped.
InputCopy copy_to_input_copy(const std::string& package_file);

// The note INPUT.origin that gives the suite's converter the file's name and the numbers of the
// dropped lines. Only that converter reads (and removes) it: the outside converter would leave it
// behind, so for that one an earlier note goes instead.
void note_copy_origin(const InputCopy& copy, int package_code);

// Moves qorix.ao, qorix.c, qorix.e, qorix.g, qorix.o, qorix.aa and qorix.ab, those that exist, to
// INPUT.ao ... INPUT.ab, followed by the file index when it is above 0.
void move_converter_files(int file_index);

// The converter that reads files of this package: Qorix-p11, or the outside converter.
const char* converter_for(int package_code);

}  // namespace qorix::jobcontrol
