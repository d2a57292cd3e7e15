#include "composition/natural_populations.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "common/intermediate_files.hpp"
#include "common/parallel.hpp"
#include "common/text_reader.hpp"

namespace qorix::composition {

namespace {

constexpr std::size_t kRecordLength = 80;
constexpr std::string_view kAlphaMarker = "*******         Alpha spin orbitals         *******";
constexpr std::string_view kBetaMarker = "*******         Beta  spin orbitals         *******";
constexpr std::string_view kNaoMarker = "NATURAL POPULATIONS:  Natural atomic orbital occupancies";
constexpr std::string_view kSummaryMarker =
    "Atom  No    Charge         Core      Valence    Rydberg      Total";

bool holds(std::string_view record, std::string_view marker) {
  return record.find(marker) != std::string_view::npos;
}

bool all_blank(std::string_view record) {
  return record.find_first_not_of(' ') == std::string_view::npos;
}

// Reads the next record into the 80-character buffer; false at the end of the file.
bool next_record(TextReader& in, std::string& buffer) {
  std::string_view line;
  if (!in.next(line)) return false;
  buffer = fixed_length(line, kRecordLength);
  return true;
}

// The next record's first 80 characters, without a copy: most lines of a log hold no marker,
// and the markers end in a non-blank, so the blank padding of the buffer cannot matter to them.
bool next_record_view(TextReader& in, std::string_view& record) {
  std::string_view line;
  if (!in.next(line)) return false;
  record = line.substr(0, std::min(line.size(), kRecordLength));
  return true;
}

// A log of a large basis is hundreds of MB with a few marker lines in it: the lines between are
// passed over a window at a time, each window searched on all cores.
constexpr std::array<std::string_view, 4> kMarkers = {kAlphaMarker, kBetaMarker, kNaoMarker, kSummaryMarker};
constexpr std::size_t kSkipWindow = std::size_t{8} << 20;

bool may_start_marker(char c) { return c == '*' || c == 'N' || c == 'A'; }

// Whether a marker starts at text[at] and ends within the first kRecordLength characters of
// its line, which starts at text[line_start].
bool marker_at(std::string_view text, std::size_t at, std::size_t line_start) {
  for (std::string_view marker : kMarkers)
    if (text[at] == marker[0] && at - line_start + marker.size() <= kRecordLength &&
        text.substr(at, marker.size()) == marker)
      return true;
  return false;
}

// Lines [first, last) of the text (first at a line start): the start of the first line that
// holds a marker within its record (npos when none does), and the lines before it.
struct MarkerSearch {
  std::size_t hit = std::string_view::npos;
  long lines = 0;
};
MarkerSearch search_markers(std::string_view text, std::size_t first, std::size_t last) {
  MarkerSearch found;
  // A candidate is a marker's first letter; its line starts after the last line end before it.
  auto check = [&](std::size_t at, long lines_before) {
    if (!may_start_marker(text[at])) return false;
    const std::size_t lf = text.substr(first, at - first).rfind('\n');
    const std::size_t line_start = lf == std::string_view::npos ? first : first + lf + 1;
    if (!marker_at(text, at, line_start)) return false;
    found.hit = line_start;
    found.lines = lines_before;
    return true;
  };
  std::size_t at = first;
#if defined(__SSE2__)
  // 16 characters at once: line ends counted, marker letters looked at one by one.
  auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (; at + 16 <= last; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const auto line_ends = static_cast<unsigned>(_mm_movemask_epi8(is(v, '\n')));
    const __m128i marker_letters = _mm_or_si128(is(v, '*'), _mm_or_si128(is(v, 'N'), is(v, 'A')));
    for (auto letters = static_cast<unsigned>(_mm_movemask_epi8(marker_letters)); letters != 0;
         letters &= letters - 1) {
      const int bit = __builtin_ctz(letters);
      const long lines_before = found.lines + __builtin_popcount(line_ends & ((1u << bit) - 1));
      if (check(at + static_cast<std::size_t>(bit), lines_before)) return found;
    }
    found.lines += __builtin_popcount(line_ends);
  }
#endif
  for (; at < last; ++at) {
    if (check(at, found.lines)) return found;
    if (text[at] == '\n') ++found.lines;
  }
  return found;
}

// Passes over the lines before the next one whose record holds a marker; false at the end of
// the file. Lines no marker is in change nothing in the reading below, so none is lost.
bool skip_to_marker(TextReader& in) {
  for (;;) {
    const std::string_view window = in.unread(kSkipWindow);
    if (window.empty()) return false;
    std::size_t usable = window.size();
    if (!in.exhausted()) {
      const std::size_t last_line_end = window.rfind('\n');
      if (last_line_end == std::string_view::npos) return true;  // one long line: read as it is
      usable = last_line_end + 1;
    }
    // Stretches of whole lines, each searched on a core of its own where the window is large.
    const double work = double(usable) * kWorkPerTextByte;
    const std::vector<std::size_t> starts =
        line_aligned_bounds(window.substr(0, usable), static_cast<std::size_t>(pass_threads(work)));
    std::vector<MarkerSearch> found(starts.size() - 1);
    parallel_ranges(found.size(), 1, work, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) found[k] = search_markers(window, starts[k], starts[k + 1]);
    });
    long lines = 0;
    for (const MarkerSearch& part : found) {
      lines += part.lines;
      if (part.hit != std::string_view::npos) {
        in.pass_over(part.hit, lines);
        return true;
      }
    }
    in.pass_over(usable, lines);
    if (in.exhausted()) return false;
  }
}

std::optional<long long> index_field(const std::string& buffer, int first, int last) {
  return parse_int_field(columns(buffer, first, last));
}

double real_field(const std::string& buffer, int first, int last) {
  return parse_real_field(columns(buffer, first, last)).value_or(0.0);
}

}  // namespace

NaturalPopulations read_natural_populations(const std::string& path, int atom_count,
                                            int spin_sets) {
  NaturalPopulations npa;
  npa.atoms.charge.assign(static_cast<std::size_t>(atom_count), 0.0);
  npa.atoms.population.resize(static_cast<std::size_t>(atom_count), 2);
  TextReader in;
  // Without the package output there is no natural population section; a folder of its name is
  // no such output.
  if (!open_intermediate(in, path, MissingFile{"", true})) return npa;

  int spin = 1;
  int summaries = 0;
  std::string buffer;
  std::string_view record;
  if (!skip_to_marker(in) || !next_record_view(in, record)) return npa;
  for (;;) {
    if (holds(record, kAlphaMarker)) spin = 1;
    if (holds(record, kBetaMarker)) spin = 2;
    const bool keep = spin <= spin_sets;
    if (holds(record, kNaoMarker)) {
      npa.found = true;
      for (int skip = 0; skip < 3; ++skip)
        if (!next_record(in, buffer)) return npa;
      // Every NAO row is taken: the table ends at the first row that is not the next NAO.
      for (std::size_t k = 1;; ++k) {
        do {
          if (!next_record(in, buffer)) return npa;
        } while (all_blank(buffer));
        const auto index = index_field(buffer, 1, 7);
        if (!index || *index != static_cast<long long>(k)) {
          record = buffer;
          break;
        }
        if (!keep) continue;
        if (npa.nao_labels.size() < k) {
          npa.nao_labels.resize(k, std::string(24, ' '));
          npa.nao_occupancy.resize(k, {0.0, 0.0});
        }
        npa.nao_labels[k - 1] = fixed_length(columns(buffer, 10, 32), 23) + " ";
        npa.nao_occupancy[k - 1][static_cast<std::size_t>(spin - 1)] = real_field(buffer, 37, 46);
      }
    }
    if (holds(record, kSummaryMarker)) {
      if (!next_record(in, buffer)) return npa;
      for (int a = 1; a <= atom_count; ++a) {
        if (!next_record(in, buffer)) return npa;
        const auto atom = index_field(buffer, 9, 12);
        if (!atom || *atom != a || !keep) continue;
        if (summaries == 0) npa.atoms.charge[static_cast<std::size_t>(a - 1)] = real_field(buffer, 15, 23);
        npa.atoms.population(static_cast<std::size_t>(a), static_cast<std::size_t>(spin)) =
            real_field(buffer, 63, 71);
      }
      ++summaries;
    }
    if (!skip_to_marker(in) || !next_record_view(in, record)) return npa;
  }
}

void write_natural_population_report(TextWriter& report, const NaturalPopulations& npa,
                                     const std::vector<std::string>& element_symbols,
                                     int spin_sets) {
  if (!npa.found) return;
  const std::string rule(58, '-');
  auto three = [&](double alpha_or_total, double beta) {
    if (spin_sets == 1)
      return fmt::F(alpha_or_total / 2.0, 11, 5) + fmt::F(alpha_or_total / 2.0, 11, 5) +
             fmt::F(0.0, 11, 5);
    return fmt::F(alpha_or_total, 11, 5) + fmt::F(beta, 11, 5) +
           fmt::F(alpha_or_total - beta, 11, 5);
  };
  report.end_line();
  report.line("========== NPA-DERIVED CHARGE AND SPIN DENSITY ===========");
  report.line(rule);
  report.line("  Atom      NPA    Pop(Alpha) Pop(Beta)     NPA");
  report.line("          Charge                        spin density");
  report.line(rule);
  const std::size_t atoms = npa.atoms.charge.size();
  for (std::size_t a = 1; a <= atoms; ++a) {
    const std::string symbol = a <= element_symbols.size() ? element_symbols[a - 1] : "  ";
    report.line(fmt::I(static_cast<long long>(a), 4) + fmt::left_justify(symbol, 2) +
                fmt::F(npa.atoms.charge[a - 1], 10, 3) +
                three(npa.atoms.population(a, 1), npa.atoms.population(a, 2)));
  }
  report.end_line();
  report.line(rule);
  report.line("- Atom -  - Orbital -     OCC(Alpha)  OCC(Beta)  Delta-OCC");
  report.line(rule);
  for (std::size_t k = 0; k < npa.nao_labels.size(); ++k)
    report.line(" " + npa.nao_labels[k] + three(npa.nao_occupancy[k][0], npa.nao_occupancy[k][1]));
}

}  // namespace qorix::composition
