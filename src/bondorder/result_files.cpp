/*
 * Derives the result file names from the fragment mode and creates the files, the report
 * separately from the other two so that it can be opened later.
 */
#include "bondorder/result_files.hpp"

#include "bondorder/error_exit.hpp"

namespace qorix::bondorder {
namespace {

TextWriter create(const std::string& name) { return TextWriter(name); }

}  // namespace

void open_result_files(const Fragments& fragments, bool master, ResultFiles& files) {
  std::string base;
  if (fragments.mode == kModeAtoms) {
    base = "Qorix-atom";
  } else if (fragments.mode == kModeUserFragments) {
    // The count is formatted five wide and trimmed, so 12 fragments give "Qorix-fr12.txt",
    // "Qorix-fr12-chimera.txt" and "Qorix-fr12-chimera2.txt".
    base = "Qorix-fr" + std::string(fmt::trim(fmt::I(fragments.count, 5)));
  } else {
    if (!master) throw QorixError(kErrFragmentMode, "");
    return;
  }
  files.report_name = base + ".txt";
  files.attribute_name = base + "-chimera.txt";
  files.pseudobond_name = base + "-chimera2.txt";
  files.attributes = create(files.attribute_name);
  files.pseudobonds = create(files.pseudobond_name);
}

void create_report(ResultFiles& files) {
  if (files.report_name.empty()) return;
  files.report = create(files.report_name);
}

}  // namespace qorix::bondorder
