#pragma once
// Writers of the intermediate file set from the converter's data model. They know nothing about
// packages: every file is a plain function of the job summary and the orbital arrays.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/fortran_format.hpp"
#include "conversion/orbital_data.hpp"
#include "conversion/record_fields.hpp"
#include "platform/positioned_file.hpp"

namespace qorix::conversion {

// What the status record passed in and the header of INPUT.c carries back out.
struct RunSettings {
  int fo_flag = 0;
  int file_index = 0;
  int package_code = 0;
  int overlap_mode = 0;
};

// A large intermediate file of fixed-width value records, one value per record (INPUT.c,
// INPUT.o), written as the values come. It is written under a scratch name (its own name and
// ".new", created new in place of whatever stood there) and given its own name by commit(): a
// conversion that stops on a fault leaves no partial file (the scratch file goes with the object,
// and the clean-up of the job removes one a killed converter left) and an earlier file of that
// name stays as it was. Records have a fixed width, so each one's place in the file is known
// before it is formatted: the records are formatted and written on all cores, and the file is the
// same whatever the number of threads.
class RecordStream {
 public:
  // Records of the field's Fw.d; the header lines open the file, before the first record.
  RecordStream(std::string path, const RecordField& field, std::string header = {});
  ~RecordStream();
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // Starts the file (again) from its header: a package that prints the matrix once more
  // replaces what came before.
  void restart();
  // Whether restart() was called: some records (perhaps none) are on their way.
  bool started() const { return file_.is_open(); }
  // Appends one record per value.
  void add(std::span<const double> values);
  // Appends `count` records of zero.
  void add_zeros(std::size_t count);
  // Room for `count` records at the end of the file: the number (from 0) of the first of them.
  std::uint64_t reserve(std::size_t count);
  // Formats the values as the records numbered `first` on and writes them in their place.
  // Several threads may write records of their own at once.
  void write_records(std::uint64_t first, std::span<const double> values) const;
  // Closes the file and gives it its name, replacing a file of that name.
  void commit();

 private:
  [[noreturn]] void cannot_write(int error_number) const;
  // The scratch name is taken by what cannot be removed (a folder) or again after the removal.
  [[noreturn]] void cannot_create_scratch(int error_number) const;
  [[noreturn]] void value_too_wide(double value) const;

  std::string path_, scratch_, header_;
  RecordField field_;
  platform::PositionedFile file_;
  std::uint64_t records_ = 0;
};

// The header of INPUT.c: the four titles, the revision and the counts.
std::string coefficient_header(const JobSummary& job, const RunSettings& run, const OrbitalData& data);

// Each writer replaces the file of that name; a file that cannot be created or written stops the
// converter through its error routine with the file's name (WriteFailure).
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
