#pragma once
// The three scratch files of a Qorix-FO run: written by one step, copied into the reports by
// another, and gone when closed or when the program ends.
#include <string>

#include "common/fortran_format.hpp"

namespace qorix::fragorbital {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() { close(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Creates the file new and empty under its fixed name: a leftover of an earlier run, or a link
  // or anything else standing there, is removed first, never written through; a name taken
  // again after that is a failure naming the file.
  void open(const std::string& name);
  bool is_open() const { return writer_.is_open(); }
  TextWriter& writer() { return writer_; }
  // Copies every record written so far, from the start, onto the end of target.
  void copy_into(TextWriter& target);
  // Closes and deletes the file.
  void close();
  // Closes, deletes and creates it again, empty.
  void renew();

 private:
  std::string name_;
  TextWriter writer_;
};

struct ScratchFiles {
  ScratchFile cda_table;           // Qorix-CDA-temp1.txt: repulsion and residue table of the CDA
  ScratchFile largest_coefficient; // Qorix-CDA-temp2.txt: one record per wave-function check
  ScratchFile ct_pl_summary;       // Qorix-CDA-temp3.txt: CT/PL summary of one spin's MO-FO report

  void open_all();
  void close_all();
};

}  // namespace qorix::fragorbital
