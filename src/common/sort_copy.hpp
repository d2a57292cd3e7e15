#pragma once
// Sorting by absolute value and record-by-record text copies, shared by Qorix-S and Qorix-FO.
#include "common/fortran_format.hpp"
#include "common/text_reader.hpp"

namespace qorix {

// Sorts values[0..n) into ascending order of absolute value by straight insertion, moving the
// companion numbers along. An entry goes after the last earlier entry whose absolute value is
// strictly smaller, so among equal absolute values the later entry of the input ends first.
void SORT(int n, double* values, int* companions);

// Copies every remaining record of source onto target, whole whatever its length (the CDA
// repulsion rows of many fragments are long), written without trailing blanks. Neither file is
// rewound or closed.
void RRWW(TextReader& source, TextWriter& target);

}  // namespace qorix
