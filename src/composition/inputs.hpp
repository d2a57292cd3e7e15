#pragma once
// The inputs of a composition run: the INPUT.c header, the fragment map and shell numbers, the
// element symbols, the spdf selection, the fragment pairs, the AO labels and the overlap matrix.
#include <string>
#include <vector>

#include "common/matrix.hpp"
#include "common/text_reader.hpp"
#include "composition/run_state.hpp"

namespace qorix::composition {

// The checkpoint name that record 1 of INPUT.c gives ("%chk=water.chk" gives "water").
std::string checkpoint_name_from(std::string_view record1);

// Opens INPUT.c on coefficients, reads records 1 to 7 and leaves the reader at the first MO
// coefficient; sets the method from the overlap mode and the method keyword, the counts, and
// writes the console lines of the header.
void read_coefficient_header(const Options& options, Calculation& calculation, TextWriter& console,
                             TextReader& coefficients);
// INPUT.ind (missing: every basis function a fragment) and INPUT.aa (modes 0 and 2); the shell
// rows are off where the basis cannot give them.
void read_fragment_map(const Calculation& calculation, Fragments& fragments);
void read_shell_numbers(const Calculation& calculation, const Options& options, Fragments& fragments,
                        TextWriter& console);
// Element symbols, spdf selection, the OP-CONTRIBUTIONS and overlap-population decisions,
// fragment pairs.
void set_up_fragments(const Calculation& calculation, const Options& options, Fragments& fragments,
                      TextWriter& console);
// INPUT.ao for the packages that write it (the HTML report goes with them when every basis
// function is a fragment).
void read_ao_labels(const Calculation& calculation, Fragments& fragments);
// The overlap matrix for MPA and MMPA; empty (the unit matrix) otherwise.
Matrix read_overlap(const Calculation& calculation);

void READS(int nbf, Matrix& overlap);
void READAT(int nbf, const std::vector<int>& owner, int nf, std::vector<std::string>& symbols);
// mode: 1 all fragments, 2 by highest shell, 3 the SPDF= lists of the parameter file (may become
// 0). selection must hold nf zeros.
void READSPDF(TextWriter& console, int& mode, int nf, int nbf, const std::vector<int>& owner,
              const std::vector<int>& angular, std::vector<int>& selection);
// The same, given the parameter-file records (each cut to 150 characters by the caller).
void READSPDF(TextWriter& console, int& mode, int nf, int nbf, const std::vector<int>& owner,
              const std::vector<int>& angular, std::vector<int>& selection,
              const std::vector<std::string>& records);

}  // namespace qorix::composition
