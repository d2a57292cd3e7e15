#pragma once
// Writers of the intermediate file set from the converter's data model. They know nothing about
// packages: every file is a plain function of the job summary and the orbital arrays.
#include <string>

#include "conversion/orbital_data.hpp"

namespace qorix::conversion {

// What the status record passed in and the header of INPUT.c carries back out.
struct RunSettings {
  int fo_flag = 0;
  int file_index = 0;
  int package_code = 0;
  int overlap_mode = 0;
};

// Each writer replaces the file of that name; a file that cannot be created stops the converter
// with a message and the status record left as the driver wrote it.
void write_coefficients(const std::string& path, const JobSummary& job, const RunSettings& run,
                        const OrbitalData& data);
void write_energies(const std::string& path, const JobSummary& job, const OrbitalData& data);
void write_overlap(const std::string& path, const OrbitalData& data);
void write_symmetry(const std::string& path, const OrbitalData& data);
// The atom map (every atom a fragment). Returns false, writing nothing, when some basis function
// has no atom: a map with owner 0 would send the analysis programs into a fragment that does
// not exist.
bool write_atom_map(const std::string& path, const OrbitalData& data);
void write_angular(const std::string& path, const OrbitalData& data);
void write_elements(const std::string& path, const OrbitalData& data);
void write_ao_labels(const std::string& path, const OrbitalData& data);

}  // namespace qorix::conversion
