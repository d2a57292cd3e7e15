#pragma once
// The names of the report, attribute and pseudobond files, which depend on the fragment mode and
// the fragment count.
#include "bondorder/run_state.hpp"

namespace qorix::bondorder {

// Names the three files and creates the attribute and pseudobond files. A fragment mode other
// than 0 and 2 is error 8, except in master mode, where the names stay blank and no file opens.
void open_result_files(const Fragments& fragments, bool master, ResultFiles& files);

// Creates the report under its name (error 6 when it cannot be created).
void create_report(ResultFiles& files);

}  // namespace qorix::bondorder
