#include "bondorder/inputs.hpp"

#include <algorithm>
#include <span>

#include "bondorder/error_exit.hpp"
#include "common/constants.hpp"
#include "common/text_reader.hpp"

namespace qorix::bondorder {
namespace {

constexpr std::size_t kTitleLength = 128;

[[noreturn]] void inconsistent(const std::string& name, const std::string& what, long line) {
  throw QorixError(kErrFormat, "\nThe file " + name + " " + what, name, line);
}

bool writes_ao_labels(int package) {
  return package == kPkgJaguar || package == kPkgGaussian || package == kPkgQChem ||
         package == kPkgHyperChem || package == kPkgMopac;
}

}  // namespace

Header read_header() {
  const std::string name = files::kCoefficients;
  TextReader file(name);
  if (!file.is_open()) missing_file("The file INPUT.c is not found!");
  FreeFormatReader in(file);
  Header header;
  for (std::string& title : header.titles)
    if (!in.read_record(title, kTitleLength)) unreadable_file(name, in);
  double revision = 0;
  if (!in.read(revision)) unreadable_file(name, in);
  if (static_cast<float>(revision) != static_cast<float>(kProgramRevision)) throw QorixError(kErrFormat, "");
  int record6[3] = {};
  if (!in.read(std::span<int>(record6, 3))) unreadable_file(name, in);
  header.overlap_mode = record6[0];
  header.spin_sets = record6[1];
  header.package_code = record6[2];
  int record7[7] = {};
  if (!in.read(std::span<int>(record7, 7))) unreadable_file(name, in);
  header.nbf = record7[0];
  header.nmo = record7[1];
  header.nel = {record7[2], record7[4]};
  header.removed_core = {record7[3], record7[5]};
  header.charge = record7[6];
  if (header.spin_sets != 1 && header.spin_sets != 2)
    inconsistent(name, "holds a spin-set count other than 1 and 2.", 6);
  if (header.nbf < 1 || header.nmo < 1 || header.nmo > header.nbf)
    inconsistent(name, "holds counts of basis functions and MOs that do not fit together.", 7);
  if (header.nel[0] < 0 || header.nel[1] < 0 || header.nel[0] > header.nmo || header.nel[1] > header.nmo)
    inconsistent(name, "holds more occupied orbitals than MOs.", 7);
  return header;
}

bool read_fragment_map(int nbf, Fragments& fragments) {
  const std::string name = files::kFragmentMap;
  TextReader file(name);
  if (!file.is_open()) return false;
  FreeFormatReader in(file);
  if (!in.read(fragments.mode)) unreadable_file(name, in);
  fragments.owner.assign(static_cast<std::size_t>(nbf), 0);
  fragments.count = 0;
  for (int i = 1; i <= nbf; ++i) {
    int pair[2] = {};
    if (!in.read(std::span<int>(pair, 2))) unreadable_file(name, in);
    if (pair[0] != i) throw QorixError(kErrFragmentList, "", name, in.line_number());
    if (pair[1] < 1 || pair[1] > nbf)
      throw QorixError(kErrFragmentList,
                       "\nThe file INPUT.ind gives basis function " + std::to_string(i) +
                           " the fragment " + std::to_string(pair[1]) + " (line " +
                           std::to_string(in.line_number()) + "); fragments are numbered from 1 to " +
                           std::to_string(nbf) + ".",
                       name, in.line_number());
    fragments.owner[static_cast<std::size_t>(i - 1)] = pair[1];
    fragments.count = std::max(fragments.count, pair[1]);
  }
  return true;
}

void read_ao_labels(int package_code, int nbf, Fragments& fragments) {
  fragments.ao_labels.resize(static_cast<std::size_t>(nbf));
  for (int i = 1; i <= nbf; ++i)
    fragments.ao_labels[static_cast<std::size_t>(i - 1)] =
        fmt::left_justify("FRAG.=" + fmt::I(fragments.owner_of(static_cast<std::size_t>(i)), 4), 12);
  if (!writes_ao_labels(package_code)) return;
  const std::string name = files::kAoLabels;
  TextReader file(name);
  if (!file.is_open()) return;
  FreeFormatReader in(file);
  std::string word;
  for (int i = 1; i <= nbf; ++i) {
    if (!in.read_word(word, 12)) unreadable_file(name, in);
    fragments.ao_labels[static_cast<std::size_t>(i - 1)] = fmt::left_justify(word, 12);
  }
}

void READS(int overlap_mode, int nbf, Matrix& overlap) {
  const auto n = static_cast<std::size_t>(nbf);
  overlap.resize(n, n, 0.0);
  double* s = overlap.data();
  for (std::size_t i = 0; i < n; ++i) s[i * n + i] = 1.0;
  if (overlap_mode != kOverlapMulliken) return;
  const std::string name = files::kOverlap;
  TextReader file(name);
  if (!file.is_open()) missing_file(" The file INPUT.o is not found!");
  FreeFormatReader in(file);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      double value = 0;
      if (!in.read(value)) unreadable_file(name, in);
      s[j * n + i] = value;
      s[i * n + j] = value;
    }
  }
}

void READC(const Header& header, std::array<Matrix, 2>& coefficients) {
  const std::string name = files::kCoefficients;
  TextReader file(name);
  if (!file.is_open()) missing_file("The file INPUT.c is not found!");
  FreeFormatReader in(file);
  if (!in.skip(7)) unreadable_file(name, in);
  const auto nbf = static_cast<std::size_t>(header.nbf);
  const auto nmo = static_cast<std::size_t>(header.nmo);
  for (int s = 0; s < 2; ++s) {
    if (s >= header.spin_sets) {
      coefficients[static_cast<std::size_t>(s)] = Matrix();
      continue;
    }
    Matrix& c = coefficients[static_cast<std::size_t>(s)];
    c.resize(nbf, nmo);
    double* data = c.data();
    for (std::size_t k = 0, count = nbf * nmo; k < count; ++k)
      if (!in.read(data[k])) unreadable_file(name, in);
  }
}

void READAT(int nbf, Fragments& fragments) {
  fragments.symbols.assign(static_cast<std::size_t>(fragments.count), "  ");
  const std::string name = files::kElements;
  TextReader file(name);
  if (!file.is_open()) missing_file("The file INPUT.ab is not found.");
  FreeFormatReader in(file);
  std::string word;
  for (int i = 1; i <= nbf; ++i) {
    if (!in.read_word(word, 2)) unreadable_file(name, in);
    fragments.symbols[static_cast<std::size_t>(fragments.owner_of(static_cast<std::size_t>(i)) - 1)] =
        fmt::left_justify(word, 2);
  }
}

void build_occupation(const Header& header, Matrix& occupation) {
  occupation.resize(static_cast<std::size_t>(header.nmo), 2, 0.0);
  for (std::size_t s = 1; s <= 2; ++s)
    for (int k = 1; k <= std::min(header.nel[s - 1], header.nmo); ++k)
      occupation(static_cast<std::size_t>(k), s) = 1.0;
}

}  // namespace qorix::bondorder
