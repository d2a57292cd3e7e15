/*
 * Keeps scratch records on disk between the step that writes them and the step that copies them
 * out; a non-empty stored name marks a file that close() still has to delete.
 */
#include "fragorbital/scratch_files.hpp"

#include "common/text_reader.hpp"
#include "common/sort_copy.hpp"
#include "platform/files.hpp"

namespace qorix::fragorbital {

void ScratchFile::open(const std::string& name) {
  close();
  name_ = name;
  writer_ = TextWriter(name_);
}

void ScratchFile::copy_into(TextWriter& target) {
  if (!writer_.is_open()) return;
  // The copy reads the file by name through a second handle, so buffered records must be written
  // out first.
  writer_.flush();
  TextReader source(name_);
  if (source.is_open()) RRWW(source, target);
}

void ScratchFile::close() {
  if (name_.empty()) return;
  writer_.close();
  writer_ = TextWriter();
  platform::delete_file(name_);
  name_.clear();
}

void ScratchFile::renew() {
  // Copied because close() clears name_.
  const std::string name = name_;
  close();
  open(name);
}

void ScratchFiles::open_all() {
  cda_table.open("Qorix-CDA-temp1.txt");
  largest_coefficient.open("Qorix-CDA-temp2.txt");
  ct_pl_summary.open("Qorix-CDA-temp3.txt");
}

void ScratchFiles::close_all() {
  cda_table.close();
  largest_coefficient.close();
  ct_pl_summary.close();
}

}  // namespace qorix::fragorbital
