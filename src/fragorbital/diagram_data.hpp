#pragma once
// Plot data of the orbital-interaction diagram of one spin set: the MO levels in the middle, the
// FO levels of fragment 1 on the left and of the other fragments on the right, and a connection
// from each MO to every FO that contributes more than the drawing threshold. One file per MO
// symmetry type.
#include <span>
#include <string>

#include "common/fortran_format.hpp"
#include "common/matrix.hpp"

namespace qorix::fragorbital {

// The settings of the parameter file the diagram uses (single precision, as read).
struct DiagramSettings {
  float threshold = 4.0f;        // per cent
  float shift_first = 0.0f;      // eV, FOs of fragment 1
  float shift_others = 0.0f;     // eV, FOs of fragments 2..NF
  float energy_window = 100.0f;  // eV, MOs outside -window..window are left out
  int master = 0;                // non-zero: FOs almost wholly occupied or wholly empty are not drawn
};

// One spin set's data, in the conventions of the MO-FO report that computes them.
struct DiagramSpin {
  int spin = 1;                                  // 1 alpha, 2 beta
  int fragment_count = 1;
  std::span<const int> symmetry_index;           // [0] the number of types, [i] the type of MO i
  std::span<const std::string> symmetry_types;   // type t at [t-1], 5 characters
  std::span<const float> mo_energies;            // eV, MO i at [i-1]
  std::span<const float> fo_energies;            // eV, FO a at [a-1]
  const Matrix* composition = nullptr;           // P(a, i): share (%) of FO a in MO i
  std::span<const int> signed_index;             // fragment of FO a at [a-1], negative when unoccupied
  // Each FO's summed share (%) in the occupied and in the unoccupied MOs, as the MO-FO report
  // writer forms them, for the master filter; when not handed over they are formed here from
  // the compositions and the molecule's occupied count.
  std::span<const double> occupied_sums, unoccupied_sums;
  int molecule_occupied = 0;
};

// File name of symmetry type t (from 1): "Qorix-MO-FO-alpha" or "-beta", with "-" and the label
// when there are several types, then ".dat". A character of the label that cannot stand in a
// file name (double quote, "/", control character) becomes X; trailing blanks fall away.
std::string diagram_file_name(int spin, int type_count, const std::string& label);

// Writes the files of every symmetry type and names them on the console.
void write_diagram_files(const DiagramSpin& data, const DiagramSettings& settings,
                         TextWriter& console);

}  // namespace qorix::fragorbital
