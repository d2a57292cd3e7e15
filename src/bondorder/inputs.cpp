/*
 * Loads the intermediate files into the header, the fragment data and the matrices the bond-order
 * steps work on. The header comes first, since its counts and modes size and steer the other
 * readers. The fragment map must be in place before the AO labels and element symbols are read,
 * because both look up the owner of each basis function. INPUT.c is opened twice, once for its
 * header and once for the coefficients. Shared helpers do the parsing, and the functions here set
 * the rules and add their own checks.
 */
#include "bondorder/inputs.hpp"

#include <algorithm>
#include <span>

#include "bondorder/error_exit.hpp"
#include "common/constants.hpp"
#include "common/fragment_files.hpp"
#include "common/intermediate_files.hpp"
#include "common/text_reader.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kTitleLength = 128;

// For a package outside this list the label file is not even opened, so one that happens to lie in
// the directory has no effect.
bool writes_ao_labels(int package) {
  return package == kPkgJaguar || package == kPkgGaussian || package == kPkgQChem ||
         package == kPkgHyperChem || package == kPkgMopac;
}

// INPUT.c as Qorix-L reads it: the revision exactly, NMO within NBF.
const HeaderRules kHeaderRules{RevisionRule::kExactly, static_cast<float>(kProgramRevision),
                               kTitleLength, true};

// The returned reader works on the caller's TextReader, so both callers keep that object in their
// own scope for as long as they read.
FreeFormatReader open_coefficients(TextReader& file) {
  open_intermediate(file, files::kCoefficients, MissingFile{"The file INPUT.c is not found!"});
  return FreeFormatReader(file);
}

}  // namespace

Header read_header() {
  TextReader file;
  FreeFormatReader in = open_coefficients(file);
  const CoefficientHeader h = read_coefficient_header(in, files::kCoefficients, kHeaderRules);
  Header header;
  header.titles = h.titles;
  header.overlap_mode = h.overlap_mode;
  header.spin_sets = h.spin_sets;
  header.package_code = h.package_code;
  header.nbf = h.nbf;
  header.nmo = h.nmo;
  header.nel = h.occupied;
  header.removed_core = h.removed_core;
  header.charge = h.charge;
  return header;
}

bool read_fragment_map(int nbf, Fragments& fragments) {
  // An owner of 0 leaves a basis function without a fragment: a map of owners 0 (or of one
  // fragment) ends the run normally, and only a map of several fragments needs every owner.
  MapReading rules;
  rules.index_fault = IndexFault{kErrFragmentList, ""};
  rules.lowest_owner = 0;
  rules.highest_owner = [nbf](int mode) { return highest_map_owner(mode, nbf); };
  rules.owner_fault_code = kErrFragmentList;
  rules.owner_fault_line = [](int i, int owner, long line, int highest) {
    return "\n" + owner_out_of_range_line(files::kFragmentMap, i, owner, line, highest);
  };
  // The qualified name selects the shared reader rather than this function, which has the same
  // name in the inner namespace.
  auto map = qorix::read_fragment_map(files::kFragmentMap, nbf, rules);
  if (!map) return false;
  fragments.mode = map->mode;
  // The count is taken before the owners are moved out of the map, and a negative count becomes 0.
  fragments.count = std::max(0, map->fragment_count());
  fragments.owner = std::move(map->owner);
  if (fragments.count > 1) {
    const auto orphan = std::find(fragments.owner.begin(), fragments.owner.end(), 0);
    if (orphan != fragments.owner.end()) {
      const long i = orphan - fragments.owner.begin() + 1;
      throw QorixError(kErrFragmentList,
                       "\nThe file INPUT.ind gives basis function " + std::to_string(i) +
                           " no fragment (line " + std::to_string(i + 1) + ") beside " +
                           std::to_string(fragments.count) + " fragments.",
                       files::kFragmentMap, i + 1);
    }
  }
  return true;
}

void read_ao_labels(int package_code, int nbf, Fragments& fragments) {
  // Every label is filled from the fragment number first, so both early returns below leave a
  // complete set.
  fragments.ao_labels.resize(static_cast<std::size_t>(nbf));
  for (int i = 1; i <= nbf; ++i)
    fragments.ao_labels[static_cast<std::size_t>(i - 1)] =
        fmt::left_justify("FRAG.=" + fmt::I(fragments.owner_of(static_cast<std::size_t>(i)), 4), 12);
  if (!writes_ao_labels(package_code)) return;
  TextReader file;
  // A label file that does not open is no error here; the fragment labels simply stay.
  if (!open_intermediate(file, files::kAoLabels, MissingFile{"", true})) return;
  fragments.ao_labels = read_first_words(file, files::kAoLabels, static_cast<std::size_t>(nbf), 12);
}

void READS(int overlap_mode, int nbf, Matrix& overlap) {
  const auto n = static_cast<std::size_t>(nbf);
  TextReader file;
  // The file is opened only in this mode, and whether it is open then decides between reading S
  // and building the unit matrix.
  if (overlap_mode == kOverlapMulliken)
    open_intermediate(file, files::kOverlap, MissingFile{" The file INPUT.o is not found!"});
  // The size check comes before the n*n allocation, so a bad count is met early. The strict
  // triangle has n(n-1)/2 elements, for example 6 for n = 4.
  if (file.is_open()) check_room(files::kOverlap, file.size(), n * (n - 1) / 2);
  overlap.resize(n, n, 0.0);
  if (!file.is_open()) {
    for (std::size_t i = 0; i < n; ++i) overlap.data()[i * n + i] = 1.0;
    return;
  }
  read_overlap_triangle(file, files::kOverlap, n, overlap.data(), n);
}

void READC(const Header& header, std::array<Matrix, 2>& coefficients) {
  TextReader file;
  FreeFormatReader in = open_coefficients(file);
  // Passes the seven header records that read_header has already checked, leaving the reader at
  // the first coefficient.
  if (!in.skip(7)) unreadable_file(files::kCoefficients, in);
  const auto nbf = static_cast<std::size_t>(header.nbf);
  const auto nmo = static_cast<std::size_t>(header.nmo);
  for (int s = 0; s < 2; ++s) {
    Matrix& c = coefficients[static_cast<std::size_t>(s)];
    // An unused set becomes an empty matrix, so with one spin set the users of the second spin
    // must take set 0.
    if (s >= header.spin_sets) {
      c = Matrix();
      continue;
    }
    c.resize(nbf, nmo);
    read_block(in, files::kCoefficients, nbf, nmo, c.data(), nbf);
  }
  // This can only follow the last block, when anything still in the file is more than the header
  // announced.
  check_no_surplus(file, files::kCoefficients);
}

void READAT(int nbf, Fragments& fragments) {
  fragments.symbols.assign(static_cast<std::size_t>(fragments.count), "  ");
  TextReader file;
  open_intermediate(file, files::kElements, MissingFile{"The file INPUT.ab is not found."});
  const auto symbols = read_first_words(file, files::kElements, static_cast<std::size_t>(nbf), 2);
  // Basis functions of one atom write the same slot, and the last one stands. Owners must lie in
  // 1..count, as owner - 1 is the index.
  for (int i = 1; i <= nbf; ++i)
    fragments.symbols[static_cast<std::size_t>(fragments.owner_of(static_cast<std::size_t>(i)) - 1)] =
        symbols[static_cast<std::size_t>(i - 1)];
}

// Both spin columns are filled even for a closed shell. With 5 and 4 electrons and 10 MOs, column
// 1 gets five ones and column 2 four; the rest stay 0.
void build_occupation(const Header& header, Matrix& occupation) {
  occupation.resize(static_cast<std::size_t>(header.nmo), 2, 0.0);
  for (std::size_t s = 1; s <= 2; ++s)
    for (int k = 1; k <= std::min(header.nel[s - 1], header.nmo); ++k)
      occupation(static_cast<std::size_t>(k), s) = 1.0;
}

}  // namespace qorix::bondorder
