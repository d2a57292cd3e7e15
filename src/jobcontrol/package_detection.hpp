#pragma once
// Which quantum-chemistry package wrote a file, from marker texts alone, and what overlap
// information that package provides.
#include <string>

namespace qorix::jobcontrol {

// Updates package_code and overlap_mode, which carry the previous file's values (0 and 1 before
// the first file): once a package is known, only the first line of a later file can change it.
// The file must exist (QorixError code 6 otherwise).
void QMPACKAGE(const std::string& path, int& package_code, int& overlap_mode);

}  // namespace qorix::jobcontrol
