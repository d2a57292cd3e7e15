#pragma once
// One conversion of the driver's loop: the copy to INPUT.qor, the converter's run and the moves
// of its files to their INPUT names.
#include <string>

namespace qorix::jobcontrol {

// Copies a package output file to INPUT.qor: lines cut at 250 characters and written without
// trailing blanks; a line reporting the package's own missing scratch file is dropped. The note
// INPUT.origin beside it gives the converter the file's name and the numbers of the dropped
// lines.
void copy_to_input_copy(const std::string& package_file);

// Moves qorix.ao, qorix.c, qorix.e, qorix.g, qorix.o, qorix.aa and qorix.ab, those that exist, to
// INPUT.ao ... INPUT.ab, followed by the file index when it is above 0.
void move_converter_files(int file_index);

// The converter that reads files of this package: Qorix-p11, or the outside converter.
const char* converter_for(int package_code);

}  // namespace qorix::jobcontrol
