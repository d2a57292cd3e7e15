#pragma once
// The intermediate files as Qorix-L reads them: the INPUT.c header and coefficients, the overlap
// matrix, the fragment map, the AO labels and the element symbols.
#include <string>
#include <vector>

#include "bondorder/run_state.hpp"
#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::bondorder {

// Records 1 to 7 of INPUT.c. Missing file: error 6; another revision: error 9; counts that do not
// fit together (NMO above NBF, electrons above NMO, ...): error 9 with a line that says so.
Header read_header();

// INPUT.ind. False when the file does not exist. Index out of place: error 7; an owner below 1 or
// above the basis-function count: error 7 with a line naming the record.
bool read_fragment_map(int nbf, Fragments& fragments);

// "FRAG.=" and the owner for every basis function; INPUT.ao replaces them for the packages that
// write it (first word of each record).
void read_ao_labels(int package_code, int nbf, Fragments& fragments);

// S from the strict upper triangle of INPUT.o in overlap mode 1, else the unit matrix. A missing
// INPUT.o in overlap mode 1 is error 6: a unit matrix would give plainly wrong bond orders.
void READS(int overlap_mode, int nbf, Matrix& overlap);

// The MO coefficients of every spin set of INPUT.c: coefficients[s](i, k) for basis function i and
// MO k.
void READC(const Header& header, std::array<Matrix, 2>& coefficients);

// Element symbols of the atoms (mode 2) from INPUT.ab: the symbol of each basis function's atom.
void READAT(int nbf, Fragments& fragments);

// occupation(k, s) = 1 for k = 1..NEL(s) (never beyond NMO).
void build_occupation(const Header& header, Matrix& occupation);

}  // namespace qorix::bondorder
