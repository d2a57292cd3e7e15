#pragma once
// Plot data of the orbital-interaction diagram of one spin set: the MO levels in the middle, the
// FO levels of fragment 1 on the left and of the other fragments on the right, and a connection
// from each MO to every FO that contributes more than the drawing threshold. One file per MO
// symmetry type.
#include <string>
#include <vector>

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

// One spin set's data, every vector indexed from 0 for MO or FO 1.
struct DiagramSpin {
  int spin = 1;                              // 1 alpha, 2 beta
  int fragment_count = 1;
  std::vector<std::string> type_labels;      // label of each symmetry type, 5 characters
  std::vector<int> mo_type;                  // symmetry type (from 1) of each MO
  std::vector<float> mo_energy;              // eV
  std::vector<float> fo_energy;              // eV, FO order
  const Matrix* composition = nullptr;       // (FO, MO), per cent
  std::vector<int> signed_index;             // fragment of each FO, negative when unoccupied
  std::vector<double> occupied_share;        // summed share of each FO in the occupied MOs
  std::vector<double> unoccupied_share;      // ... and in the unoccupied MOs
};

// File name of symmetry type t (from 1): "Qorix-MO-FO-alpha" or "-beta", with "-" and the label
// when there are several types, then ".dat". A character of the label that cannot stand in a
// file name (double quote, "/", control character) becomes X; trailing blanks fall away.
std::string diagram_file_name(int spin, int type_count, const std::string& label);

// Writes the files of every symmetry type and names them on the console.
void write_diagram_files(const DiagramSpin& data, const DiagramSettings& settings,
                         TextWriter& console);

}  // namespace qorix::fragorbital
