#pragma once
// Names the suite deletes or overwrites in the working directory during a run. A user's file of
// such a name would be lost, so the driver refuses to take one as its input.
#include <string_view>

namespace qorix::jobcontrol {

// True when the name, taken in the working directory, is one of the suite's own intermediate,
// status or result files, letter case counting as the suite writes and deletes only its exact
// names. Names in other folders are never the suite's.
bool is_suite_file_name(std::string_view name);

}  // namespace qorix::jobcontrol
