#pragma once
// The geometry tool: the molecule's Cartesian geometry from a Gaussian or MOPAC output file as
// atom lines for a guess job, an XYZ file and a MOPAC input geometry.
#include <string>
#include <string_view>

namespace qorix::geometry {

// Where the atom lines go and how, chosen by the name the tool was given.
enum class OutputMode {
  kFragment,   // "fragm...": collected into Qorix-fragments.xyz, one fragment file after another
  kInputCopy,  // "INPUT.qor": Qorix-fragments.xyz for the program that started the tool
  kNamed,      // anything else: "<name>.xyz"
};

OutputMode output_mode_for(std::string_view input_name);
std::string output_file_for(std::string_view input_name);

enum class GeometryPackage { kNone = 0, kMopac = 6, kGaussian = 18 };

struct GeometryResult {
  GeometryPackage package = GeometryPackage::kNone;
  int largest_atom_number = 0;       // of the last table read
  int translation_vectors = 0;       // of the last complete MOPAC table
  int tables_written = 0;
};

// Reads the named input (which must exist) and writes the geometry files of the mode; console
// lines about the package go to standard output. Throws QorixError when an output file cannot
// be written.
GeometryResult extract_geometry(const std::string& input_name);

// The whole program run: name from the argument or the prompt, banner, extraction, end lines.
void QORIXP1(int argc, char** argv);

}  // namespace qorix::geometry
