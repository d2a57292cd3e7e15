#include "composition/chimera_attributes.hpp"

#include <algorithm>
#include <optional>

#include "common/text_reader.hpp"
#include "composition/run_state.hpp"
#include "common/sort_copy.hpp"
#include "platform/files.hpp"

namespace qorix::composition {

namespace {

// The scratch name is one of the temporary names the clean-up before and after every job
// removes, so an interrupted run leaves nothing behind.
constexpr const char* kScratchName = "Qorix-temp5.txt";

std::string number_text(long long n) { return std::string(fmt::trim(fmt::I(n, 5))); }
// A value too wide for the 6-column field (MMPA percentages can pass 1000 or fall below -100) is
// written in full rather than as asterisks, which the viewer cannot read as a number.
std::string value_text(double v) {
  std::string text = fmt::F(v, 6, 2);
  if (text.find('*') != std::string::npos) text = fmt::F(v, 0, 2);
  return std::string(fmt::trim(text));
}

const char* method_suffix(int method) {
  switch (method) {
    case kScpa: return "_SCPA";
    case kZdo: return "_ZDO";
    case kMpa: return "_MPA";
    default: return "_MMPA";
  }
}

void section_head(TextWriter& out, std::string_view name) {
  out.line(std::string("attribute: ") + std::string(name));
  out.line("recipient: atoms");
  out.line("match mode: 1-to-1");
}

void atom_line(TextWriter& out, int n, double value) {
  out.line("\t@/serialNumber=" + number_text(n) + "\t" + value_text(value));
}

}  // namespace

std::string attribute_file_name(int fragment_mode, int fragment_count) {
  if (fragment_mode == kModeAtoms) return "Qorix-atom-chimera.txt";
  return "Qorix-fr" + std::to_string(fragment_count) + "-chimera.txt";
}

void CHIMERA(TextWriter& out, int spin, int mo, int fragment_count, std::array<int, 2> occupied,
             const double* percent, int method) {
  const int homo = occupied[static_cast<std::size_t>(spin - 1)];
  std::string name = spin == 1 ? "alphaMO_" : "betaMO_";
  name += number_text(mo);
  if (mo == homo) name += "_HOMO";
  if (mo == homo + 1) name += "_LUMO";
  name += method_suffix(method);
  section_head(out, name);
  for (int f = 1; f <= fragment_count; ++f) atom_line(out, f, percent[f - 1]);
}

bool write_attribute_file(const AttributeRequest& r, TextWriter& console) {
  const std::string name = attribute_file_name(r.fragment_mode, r.fragment_count);
  auto refuse = [&] {
    console.end_line();
    console.write_free("The file " + name + " could not be extended; it is left as it was.");
    return false;
  };
  // The scratch copy never outlasts this step, also when the run stops inside it.
  struct ScratchGuard {
    ~ScratchGuard() { platform::delete_file(kScratchName); }
  } guard;
  TextWriter out(kScratchName);
  // Only the suite's own file of exactly this name is extended; another letter case is a user's.
  if (platform::exists_as_named(name)) {
    // A file that is there but cannot be read is not replaced: its lines would be lost. Nor is
    // anything but a plain file read: a link leads to a file the job does not own, and a FIFO
    // would hold the run up.
    std::optional<TextReader> old;
    if (platform::is_plain_file(name)) old.emplace(name);
    if (!old || !old->is_open()) {
      out.close();
      return refuse();
    }
    RRWW(*old, out);
  }

  std::vector<double> percent(static_cast<std::size_t>(r.fragment_count));
  for (int s = 1; s <= r.spin_sets; ++s) {
    const MoResults& gross = *r.gross[s - 1];
    const int homo = r.occupied[static_cast<std::size_t>(s - 1)];
    const int first = std::max(1, homo - 10);
    const int last = std::min(r.mo_count, homo + 10);
    for (int m = first; m <= last; ++m) {
      for (int f = 1; f <= r.fragment_count; ++f)
        percent[static_cast<std::size_t>(f - 1)] =
            100.0 * gross[static_cast<std::size_t>(f - 1) * static_cast<std::size_t>(r.mo_count) +
                          static_cast<std::size_t>(m - 1)];
      CHIMERA(out, s, m, r.fragment_count, r.occupied, percent.data(), r.method);
    }
  }

  if (r.npa != nullptr && r.fragment_mode == kModeAtoms) {
    section_head(out, "charge_NPA");
    for (int a = 1; a <= r.fragment_count; ++a)
      atom_line(out, a, r.npa->charge[static_cast<std::size_t>(a - 1)]);
    if (r.spin_sets == 2) {
      section_head(out, "spin_NPA");
      for (int a = 1; a <= r.fragment_count; ++a)
        atom_line(out, a,
                  r.npa->population(static_cast<std::size_t>(a), 1) -
                      r.npa->population(static_cast<std::size_t>(a), 2));
    }
  }
  out.close();

  // The new sections are results of the run: a file that cannot take them ends it.
  if (!platform::move_file(kScratchName, name)) throw WriteFailure(name, "cannot be replaced");
  return true;
}

}  // namespace qorix::composition
