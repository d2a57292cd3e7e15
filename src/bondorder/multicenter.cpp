#include "bondorder/multicenter.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "common/parallel.hpp"
#include "platform/console.hpp"
#include "platform/memory.hpp"

namespace qorix::bondorder {
namespace {

// Single-precision listing thresholds compared with doubles.
constexpr double kListThree = static_cast<double>(0.02f);
constexpr double kStrongThree = static_cast<double>(0.1f);
constexpr double kListFourFive = static_cast<double>(0.01f);
constexpr double kListSix = static_cast<double>(0.001f);
constexpr double kTraceTolerance = static_cast<double>(0.1f);

constexpr int kMaxOrder = 6;
using Tuple = std::array<int, kMaxOrder>;

// c (m x n, leading dimension m) = op(a) * op(b) with an inner dimension k that may be 0.
void product(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, const double* a,
             std::size_t lda, const double* b, std::size_t ldb, double* c) {
  if (k == 0) {
    std::fill(c, c + m * n, 0.0);
    return;
  }
  gemm_raw(op_a, op_b, m, n, k, 1.0, a, lda, b, ldb, 0.0, c, m);
}

// A product of (P*S) blocks along a path of centers that starts at a fixed first center A:
// n_A rows, as many columns as the last center has basis functions.
struct Chain {
  Tuple path{};  // the centers after A, in the order the chain visits them
  int length = 0;
  std::vector<double> value;
  int last() const { return path[static_cast<std::size_t>(length - 1)]; }
};

// The two halves of the cyclic product through A: the way out runs up through increasing
// centers (blocks (X, Y)); the way back, from the middle center up to the last center and down
// to A, is formed transposed, so that it too starts at A (blocks (Y, X) transposed) and its
// centers decrease after the first.
enum class Way { kOut, kBack };

class ChainBuilder {
 public:
  ChainBuilder(const CenterBlocks& blocks, int first) : b_(blocks), a_(first) {}

  // Every chain of `steps` blocks from A (1 or 2 steps).
  std::vector<Chain> prefixes(Way way, int steps) const {
    std::vector<Chain> chains;
    for (int next = a_ + 1; next <= b_.centers(); ++next) chains.push_back(first_step(way, next));
    for (int step = 2; step <= steps; ++step) {
      std::vector<Chain> longer;
      for (const Chain& chain : chains)
        for (int next : following(way, chain.last())) longer.push_back(extend(way, chain, next));
      chains = std::move(longer);
    }
    return chains;
  }

  // The chain extended by one block to `next`, written to out (n_A x n_next).
  void extend_into(Way way, const Chain& chain, int next, double* out) const {
    const std::size_t na = b_.count(a_), nl = b_.count(chain.last()), nn = b_.count(next);
    const std::size_t ld = b_.basis_count();
    if (way == Way::kOut)
      product(Op::kNone, Op::kNone, na, nn, nl, chain.value.data(), na, b_.block(chain.last(), next),
              ld, out);
    else
      product(Op::kNone, Op::kTranspose, na, nn, nl, chain.value.data(), na,
              b_.block(next, chain.last()), ld, out);
  }

 private:
  Chain first_step(Way way, int next) const {
    Chain chain;
    chain.path[0] = next;
    chain.length = 1;
    const std::size_t na = b_.count(a_), nn = b_.count(next), ld = b_.basis_count();
    chain.value.resize(na * nn);
    const double* block = way == Way::kOut ? b_.block(a_, next) : b_.block(next, a_);
    for (std::size_t c = 0; c < nn; ++c)
      for (std::size_t r = 0; r < na; ++r)
        chain.value[c * na + r] = way == Way::kOut ? block[c * ld + r] : block[r * ld + c];
    return chain;
  }

  Chain extend(Way way, const Chain& chain, int next) const {
    Chain longer;
    longer.path = chain.path;
    longer.path[static_cast<std::size_t>(chain.length)] = next;
    longer.length = chain.length + 1;
    longer.value.resize(b_.count(a_) * b_.count(next));
    extend_into(way, chain, next, longer.value.data());
    return longer;
  }

  // Out: the centers above the last one; back: the centers between A and the last one.
  std::vector<int> following(Way way, int last) const {
    std::vector<int> next;
    if (way == Way::kOut)
      for (int c = last + 1; c <= b_.centers(); ++c) next.push_back(c);
    else
      for (int c = a_ + 1; c < last; ++c) next.push_back(c);
    return next;
  }

  const CenterBlocks& b_;
  int a_;
};

std::string spin_ending(int spin) {
  return spin == 1 ? " in alpha-spin MOs." : spin == 2 ? " in beta-spin MOs." : ".";
}

std::string largest_text(const std::string& letters, int spin) {
  if (spin == 1) return " The largest B(" + letters + ",alpha-spin) is ";
  if (spin == 2) return " The largest B(" + letters + ",beta-spin)  is ";
  return " The largest B(" + letters + ") is ";
}

class SectionWriter {
 public:
  SectionWriter(const MulticenterCall& call, TextWriter& console, TextWriter& report)
      : call_(call), console_(console), report_(report) {}

  std::string center(int c) const {
    const auto& labels = *call_.labels;
    const auto index = static_cast<std::size_t>(c - 1);
    return fmt::I(c, 3) + fmt::left_justify(index < labels.size() ? labels[index] : "", 2) + " ";
  }

  void memory_message(int order, bool console_first) {
    if (call_.spin == 2) return;
    const std::string first = "The " + std::to_string(order) +
                              "-center bond order calculation is skipped because the program";
    const char* second = "cound not allocate enough memory for the calculation.";
    if (console_first) {
      console_.write_free(first);
      console_.write_free(second);
    }
    report_.write_free();
    report_.write_free(first);
    report_.write_free(second);
    if (!console_first) {
      console_.write_free(first);
      console_.write_free(second);
    }
  }

  void spin_heading() {
    if (call_.spin == 1) report_.write_free("ALPHA-SPIN ORBITALS");
    if (call_.spin == 2) report_.write_free("BETA-SPIN ORBITALS");
  }

  void time_stamp(const char* what) {
    if (call_.master) report_.write_free(what, platform::clock_text());
  }

  TextWriter& console() { return console_; }
  TextWriter& report() { return report_; }
  const MulticenterCall& call() const { return call_; }

 private:
  const MulticenterCall& call_;
  TextWriter& console_;
  TextWriter& report_;
};

void three_center_section(const MulticenterCall& call, const CenterBlocks& blocks,
                          SectionWriter& out) {
  const int nc = call.centers;
  const bool talk = call.spin != 2;
  CenterTupleArray b3;
  if (!b3.allocate(nc, 3, call.memory_limit)) {
    out.memory_message(3, false);
    out.time_stamp("Finished at ");
    return;
  }
  if (talk) {
    out.console().write_free();
    out.console().put_free("Performing the analysis of 3-center interactions...");
  }
  out.time_stamp("Started at ");
  three_center_indices(blocks, b3);
  const double trace = b3.sum();
  if (talk) out.console().write_free("Done.");

  TextWriter& report = out.report();
  report.write_free();
  out.spin_heading();
  report.write_free("  A     B     C    3-center bond orders with B(ABC) > 0.02");
  report.write_free("----- ----- -----  ---------------------------------------");

  auto average = [&](int a, int b, int c) {
    return (b3.at({a, b, c}) + b3.at({b, a, c}) + b3.at({a, c, b}) + b3.at({b, c, a}) +
            b3.at({c, a, b}) + b3.at({c, b, a})) /
           6.0;
  };
  bool found = false;
  int strong = 0;
  for (int a = 1; a <= nc - 2; ++a)
    for (int b = a + 1; b <= nc - 1; ++b)
      for (int c = b + 1; c <= nc; ++c) {
        const double avg = average(a, b, c);
        if (avg > kListThree) found = true;
        if (avg >= kStrongThree) ++strong;
      }

  if (!found) {
    const std::string notice = "all B(ABC) < 0.02; no 3-center interactions" + spin_ending(call.spin);
    out.console().write_free(notice);
    report.write_free(notice);
  } else {
    // The largest single ordering of three different centers, listed or not. Every listed
    // ordering equal to it to the last bit carries the mark: the rotations of a triple agree but
    // for rounding, so one, two or all three of them may hold it.
    double largest = 0.0;
    for (int x = 1; x <= nc; ++x)
      for (int y = 1; y <= nc; ++y)
        for (int z = 1; z <= nc; ++z)
          if (x != y && y != z && x != z) largest = std::max(largest, b3.at({x, y, z}));

    for (int a = 1; a <= nc - 2; ++a)
      for (int b = a + 1; b <= nc - 1; ++b)
        for (int c = b + 1; c <= nc; ++c) {
          const double avg = average(a, b, c);
          if (!(avg > kListThree)) continue;
          const std::array<std::array<int, 3>, 6> orders = {
              {{a, b, c}, {a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}}};
          for (std::size_t r = 0; r < orders.size(); ++r) {
            const auto& t = orders[r];
            const double value = b3.at(t.data());
            std::string row = " " + out.center(t[0]) + out.center(t[1]) + out.center(t[2]) +
                              fmt::F(value, 7, 3);
            const bool marked = value == largest;
            if (r + 1 < orders.size()) {
              if (marked) row += " largest B";
            } else {
              row += marked ? " largest B" : std::string(10, ' ');
              row += " Average=" + fmt::F(avg, 7, 3);
            }
            report.line(row);
          }
          report.write_free();
        }

    const std::string tail = call.spin == 0 ? "." : spin_ending(call.spin);
    if (strong == 1)
      out.console().write_free("There is one strong 3-center interaction" + tail);
    else if (strong > 1)
      out.console().line(" There are " + fmt::I(strong, 3) + " strong 3-center interactions" + tail);
    out.console().line(largest_text("ABC", call.spin) + fmt::F(largest, 6, 3));
  }

  if (call.spin == 0) {
    const double quarter = trace / 4.0;
    const bool ok = std::fabs(quarter - 2.0 * call.electrons) <= kTraceTolerance;
    report.line(" Sum of (P*S)(P*S)(P*S)/4 :" + fmt::F(quarter, 12, 4) + (ok ? " [OK]" : " [FAIL]"));
  } else {
    const bool ok = std::fabs(trace - call.electrons) <= kTraceTolerance;
    report.line(std::string(call.spin == 1 ? " Sum of (PA*S)(PA*S)(PA*S):" : " Sum of (PB*S)(PB*S)(PB*S):") +
                fmt::F(trace, 12, 4) + (ok ? " [OK]" : " [FAIL]"));
  }

  b3.release();
  out.time_stamp("Finished at ");
}

// Calls visit(tuple) for every increasing tuple of `order` centers out of nc, in the nesting
// order of the report (the first center outermost).
template <class Visit>
void for_each_increasing(int nc, int order, Visit visit) {
  Tuple t{};
  for (int k = 0; k < order; ++k) t[static_cast<std::size_t>(k)] = k + 1;
  if (order > nc) return;
  while (true) {
    visit(t.data());
    int k = order - 1;
    while (k >= 0 && t[static_cast<std::size_t>(k)] == nc - (order - 1 - k)) --k;
    if (k < 0) return;
    ++t[static_cast<std::size_t>(k)];
    for (int m = k + 1; m < order; ++m) t[static_cast<std::size_t>(m)] = t[static_cast<std::size_t>(m - 1)] + 1;
  }
}

struct TupleTexts {
  std::string letters;        // ABCD, ABCDE, ABCDEF
  std::string heading, rule;  // column heading and its underline
  double threshold;
  std::string threshold_text;
};

TupleTexts tuple_texts(int order) {
  switch (order) {
    case 4:
      return {"ABCD", "  A     B     C     D    4-CENTER bond order index (value > 0.01)",
              "----- ----- ----- -----  ----------------------------------------", kListFourFive, "0.01"};
    case 5:
      return {"ABCDE", "  A     B     C     D     E   5-CENTER bond order index (value > 0.01)",
              "----- ----- ----- ----- ----- ----------------------------------------", kListFourFive,
              "0.01"};
    default:
      return {"ABCDEF", "  A     B     C     D     E     F   6-CENTER bond order index (value > 0.001)",
              "----- ----- ----- ----- ----- ----- -----------------------------------------", kListSix,
              "0.001"};
  }
}

// Heading, rows above the threshold (or the notice) of one listing of increasing tuples. Returns
// whether anything was listed; largest receives the largest value (from 0).
bool list_tuples(const CenterTupleArray& bn, double threshold, SectionWriter& out, double& largest) {
  const int order = bn.order();
  const TupleTexts texts = tuple_texts(order);
  TextWriter& report = out.report();
  report.write_free();
  if (order == 6) {
    report.write_free("The analysis of the 6-center orbital interactions:");
    report.write_free();
  }
  out.spin_heading();
  report.write_free(texts.heading);
  report.write_free(texts.rule);

  bool found = false;
  largest = 0.0;
  for_each_increasing(bn.centers(), order, [&](const int* t) {
    const double value = bn.at(t);
    if (value > threshold) found = true;
    if (value > largest) largest = value;
  });
  if (found) {
    for_each_increasing(bn.centers(), order, [&](const int* t) {
      const double value = bn.at(t);
      if (!(value > threshold)) return;
      std::string row = " ";
      for (int k = 0; k < order; ++k) row += out.center(t[k]);
      row += " B(" + texts.letters + ")=" + fmt::F(value, 7, 3);
      report.line(row);
    });
  } else {
    const std::string notice = "all B(" + texts.letters + ") < " + texts.threshold_text + "; no " +
                               std::to_string(order) + "-center interactions" +
                               spin_ending(out.call().spin);
    out.console().write_free(notice);
    report.write_free(notice);
  }
  return found;
}

void reference_pass(const MulticenterCall& call, CenterTupleArray& bn, SectionWriter& out) {
  const int order = bn.order();
  int counter = 0;
  TextWriter& console = out.console();
  const double trace = reference_indices(*call.ps, *call.owner, bn, [&](std::size_t i) {
    if (i % 10 != 0) return;
    ++counter;
    if (counter == 10) {
      console.line(fmt::I(static_cast<long long>(i), 5));
      counter = 0;
    } else {
      console.put(" .");
    }
  });
  if (call.spin != 2) console.write_free("Done.");

  double largest = 0.0;
  list_tuples(bn, kListFourFive, out, largest);
  TextWriter& report = out.report();
  report.write_free();
  std::string label;
  double divisor = 1.0;
  if (order == 4) {
    static constexpr const char* kLabels[] = {" Sum of (P*S)^4 /8  :", " Sum of (PA*S)^4 /2 :",
                                              " Sum of (PB*S)^4 /2 :"};
    label = kLabels[call.spin];
    divisor = call.spin == 0 ? 8.0 : 2.0;
  } else {
    static constexpr const char* kLabels[] = {" Sum of (P*S)^5 /16  :", " Sum of (PA*S)^5 /4 :",
                                              " Sum of (PB*S)^5 /4 :"};
    label = kLabels[call.spin];
    divisor = call.spin == 0 ? 16.0 : 4.0;
  }
  report.line(label + fmt::F(trace / divisor, 12, 4));
  out.time_stamp("Finished at ");
}

void tuple_section(const MulticenterCall& call, const CenterBlocks& blocks, int order,
                   SectionWriter& out) {
  CenterTupleArray bn;
  if (!bn.allocate(call.centers, order, call.memory_limit)) {
    out.memory_message(order, true);
    out.time_stamp("Finished at ");
    return;
  }
  if (call.spin != 2) {
    out.console().write_free();
    out.console().write_free("Performing the analysis of " + std::to_string(order) +
                             "-center interactions...");
    if (blocks.basis_count() > 500) out.console().write_free("This can take a while... please be patient!");
  }
  if (call.master && order <= 5) {
    reference_pass(call, bn, out);
    bn.clear();
  }
  increasing_tuple_indices(blocks, bn);
  const TupleTexts texts = tuple_texts(order);
  double largest = 0.0;
  if (list_tuples(bn, texts.threshold, out, largest))
    out.console().line(largest_text(texts.letters, call.spin) + fmt::F(largest, 6, 3));
  if (order != 5) out.report().write_free();
  bn.release();
  out.time_stamp("Finished at ");
}

}  // namespace

CenterBlocks::CenterBlocks(const Matrix& ps, const std::vector<int>& owner, int centers)
    : centers_(centers), n_(owner.size()) {
  if (ps.rows() < n_ || ps.cols() < n_) throw std::invalid_argument("CenterBlocks: (P*S) too small");
  offset_.assign(static_cast<std::size_t>(centers), 0);
  count_.assign(static_cast<std::size_t>(centers), 0);
  for (int c : owner) {
    if (c < 1 || c > centers) throw std::out_of_range("CenterBlocks: owner outside the centers");
    ++count_[static_cast<std::size_t>(c - 1)];
  }
  for (std::size_t c = 1; c < count_.size(); ++c) offset_[c] = offset_[c - 1] + count_[c - 1];
  std::vector<std::size_t> order(n_), next(offset_);
  for (std::size_t i = 0; i < n_; ++i) order[next[static_cast<std::size_t>(owner[i] - 1)]++] = i;
  ps_.resize(n_, n_);
  const std::size_t ld = ps.rows();
  for (std::size_t c = 0; c < n_; ++c) {
    const double* source = ps.data() + order[c] * ld;
    double* target = ps_.data() + c * n_;
    for (std::size_t r = 0; r < n_; ++r) target[r] = source[order[r]];
  }
}

bool center_array_bytes(int centers, int order, std::size_t& bytes) {
  if (centers < 0 || order < 0) return false;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const auto c = static_cast<std::size_t>(centers);
  std::size_t values = 1;
  if (order <= 3) {
    for (int k = 0; k < order; ++k) {
      if (c != 0 && values > kMax / c) return false;
      values *= c;
    }
  } else {
    // C(centers, order), built as C(c - order + k, k) for k = 1..order: every step is exact.
    for (std::size_t k = 1; k <= static_cast<std::size_t>(order); ++k) {
      if (c + k < static_cast<std::size_t>(order)) return (bytes = 0, true);
      const std::size_t factor = c - static_cast<std::size_t>(order) + k;
      if (factor != 0 && values > kMax / factor) return false;
      values = values * factor / k;
    }
  }
  if (values > kMax / sizeof(double)) return false;
  bytes = values * sizeof(double);
  return true;
}

bool CenterTupleArray::allocate(int centers, int order, std::size_t byte_limit) {
  release();
  std::size_t bytes = 0;
  if (!center_array_bytes(centers, order, bytes) || bytes > byte_limit) return false;
  if (bytes / sizeof(double) > values_.max_size()) return false;
  try {
    values_.assign(bytes / sizeof(double), 0.0);
  } catch (const std::bad_alloc&) {
    release();
    return false;
  } catch (const std::length_error&) {
    release();
    return false;
  }
  centers_ = centers;
  order_ = order;
  if (order > 3) {
    const auto c = static_cast<std::size_t>(centers);
    binomial_.assign(static_cast<std::size_t>(order) * c, 0);
    // binomial_[k c + m] = C(m, k + 1), for m = 0..centers-1.
    for (std::size_t m = 0; m < c; ++m) {
      std::size_t value = 1;  // C(m, 0)
      for (std::size_t k = 0; k < static_cast<std::size_t>(order); ++k) {
        value = k + 1 > m ? 0 : value * (m - k) / (k + 1);
        binomial_[k * c + m] = value;
      }
    }
  }
  return true;
}

void CenterTupleArray::release() {
  std::vector<double>().swap(values_);
  binomial_.clear();
  centers_ = order_ = 0;
}

void CenterTupleArray::clear() { std::fill(values_.begin(), values_.end(), 0.0); }

double CenterTupleArray::sum() const {
  double total = 0.0;
  for (double v : values_) total += v;
  return total;
}

std::size_t CenterTupleArray::index(const int* tuple) const {
  std::size_t index = 0;
  if (order_ <= 3) {
    for (int k = order_ - 1; k >= 0; --k)
      index = index * static_cast<std::size_t>(centers_) + static_cast<std::size_t>(tuple[k] - 1);
    return index;
  }
  // The rank of the increasing tuple among all increasing tuples: sum of C(tuple[k] - 1, k + 1).
  for (int k = 0; k < order_; ++k) {
    if (k > 0 && tuple[k] <= tuple[k - 1]) throw std::logic_error("CenterTupleArray: tuple not increasing");
    index += binomial_[static_cast<std::size_t>(k) * static_cast<std::size_t>(centers_) +
                       static_cast<std::size_t>(tuple[k] - 1)];
  }
  return index;
}

void three_center_indices(const CenterBlocks& blocks, CenterTupleArray& b3) {
  const std::size_t n = blocks.basis_count();
  const int nc = blocks.centers();
  if (n == 0) return;
  const double* m = blocks.matrix().data();
  const auto centers = static_cast<std::size_t>(nc);
  // Work items: runs of consecutive middle centers Y, at least kGroupRows basis functions or
  // kGroupCenters centers. An item fills B3(X, Y, Z) for every X and Z and its own Y alone, so
  // the items run on any core in any order and every sum is formed in the same order whatever
  // the number of cores. The rows of a run and their products stay in the core's cache while
  // every X passes.
  constexpr std::size_t kGroupRows = 48;
  constexpr int kGroupCenters = 8;
  std::vector<int> group_start{1};
  for (int y = 1, rows = 0; y <= nc; ++y) {
    rows += static_cast<int>(blocks.count(y));
    if ((static_cast<std::size_t>(rows) >= kGroupRows || y - group_start.back() + 1 >= kGroupCenters) && y < nc) {
      group_start.push_back(y + 1);
      rows = 0;
    }
  }
  group_start.push_back(nc + 1);
  const std::size_t groups = group_start.size() - 1;
  std::vector<int> center_of(n);
  for (int c = 1; c <= nc; ++c)
    std::fill_n(center_of.begin() + static_cast<std::ptrdiff_t>(blocks.offset(c)), blocks.count(c), c);

  // Work: the products of every run with every X, N^2 multiply-adds for each of the N functions
  // of X, and the sums over Y for each X, N^2 again.
  const double work = double(n) * double(n) * (double(n) + double(nc));
  OneBlasThreadPerWorker blas;
  std::atomic<std::size_t> next{0};
  parallel_ranges(std::min<std::size_t>(groups, static_cast<std::size_t>(pass_threads(work))), 1, work,
                  [&](std::size_t first_worker, std::size_t last_worker) {
    std::vector<double> rows, t, partial;
    for (std::size_t worker = first_worker; worker < last_worker; ++worker)
      for (std::size_t group = next++; group < groups; group = next++) {
        const int y0 = group_start[group], y1 = group_start[group + 1];
        const std::size_t r0 = blocks.offset(y0), w = blocks.offset(y1 - 1) + blocks.count(y1 - 1) - r0;
        if (w == 0) continue;
        // The rows of the run side by side, column after column: M(j, k) at rows[j - r0 + k w].
        rows.resize(w * n);
        t.resize(w * n);
        for (std::size_t k = 0; k < n; ++k) std::copy_n(m + k * n + r0, w, rows.data() + k * w);
        partial.assign(static_cast<std::size_t>(y1 - y0) * centers * centers, 0.0);
        for (int x = 1; x <= nc; ++x) {
          const std::size_t nx = blocks.count(x);
          if (nx == 0) continue;
          // t(j, k) = sum over i of X of M(i, j) M(k, i): the two blocks that meet at X.
          gemm_raw(Op::kTranspose, Op::kTranspose, w, n, nx, 1.0, m + r0 * n + blocks.offset(x), n,
                   m + blocks.offset(x) * n, n, 0.0, t.data(), w);
          // B3(X, Y, Z) = sum over k of Z and j of Y of M(j, k) t(j, k).
          for (std::size_t k = 0; k < n; ++k) {
            const double* mk = rows.data() + k * w;
            const double* tk = t.data() + k * w;
            const auto z = static_cast<std::size_t>(center_of[k] - 1);
            for (int y = y0; y < y1; ++y) {
              const std::size_t j0 = blocks.offset(y) - r0, j1 = j0 + blocks.count(y);
              double sum = 0.0;
              for (std::size_t j = j0; j < j1; ++j) sum += mk[j] * tk[j];
              partial[(static_cast<std::size_t>(y - y0) * centers + z) * centers + static_cast<std::size_t>(x - 1)] += sum;
            }
          }
        }
        for (int y = y0; y < y1; ++y)
          for (int z = 1; z <= nc; ++z)
            for (int x = 1; x <= nc; ++x)
              if (blocks.count(x) != 0)
                b3.at({x, y, z}) = partial[(static_cast<std::size_t>(y - y0) * centers + static_cast<std::size_t>(z - 1)) * centers +
                                           static_cast<std::size_t>(x - 1)];
      }
  });
}

void increasing_tuple_indices(const CenterBlocks& blocks, CenterTupleArray& bn) {
  const int order = bn.order();
  const int nc = blocks.centers();
  if (order < 4 || order > kMaxOrder) throw std::invalid_argument("increasing_tuple_indices: order");
  const int out_steps = order / 2, back_steps = order - out_steps;
  // Each first center A on a core of its own: its tuples are its own elements, so the values do
  // not depend on the number of cores; the small products run on one BLAS thread per worker.
  const auto firsts = static_cast<std::size_t>(std::max(nc - order + 1, 0));
  // Work: every tuple is the trace of a chain of `order` blocks, each of about (N / centers)^2
  // elements.
  std::size_t bytes = 0;
  center_array_bytes(nc, order, bytes);
  const double block = nc > 0 ? double(blocks.basis_count()) / nc : 0.0;
  const double work = double(bytes / sizeof(double)) * order * block * block;
  OneBlasThreadPerWorker blas;
  std::atomic<std::size_t> next{0};
  parallel_ranges(std::min<std::size_t>(firsts, static_cast<std::size_t>(pass_threads(work))), 1, work,
                  [&](std::size_t first_worker, std::size_t last_worker) {
    std::vector<double> out_stack, back_stack, values;
    for (std::size_t worker = first_worker; worker < last_worker; ++worker)
      for (std::size_t first = next++; first < firsts; first = next++) {
      const int a = static_cast<int>(first) + 1;
      const std::size_t na = blocks.count(a);
      if (na == 0) continue;
      ChainBuilder builder(blocks, a);
      // The chains one block short of the middle center, shared by every middle center they reach.
      const std::vector<Chain> out_prefixes = builder.prefixes(Way::kOut, out_steps - 1);
      const std::vector<Chain> back_prefixes = builder.prefixes(Way::kBack, back_steps - 1);
      for (int mid = a + out_steps; mid <= nc - back_steps + 1; ++mid) {
        const std::size_t size = na * blocks.count(mid);
        if (size == 0) continue;
        std::vector<const Chain*> outs, backs;
        for (const Chain& chain : out_prefixes)
          if (chain.last() < mid) outs.push_back(&chain);
        for (const Chain& chain : back_prefixes)
          if (chain.last() > mid) backs.push_back(&chain);
        if (outs.empty() || backs.empty()) continue;
        // The stacks only grow: a fresh fill of zeros for every middle center would cost as much
        // as the small products that overwrite it.
        if (out_stack.size() < size * outs.size()) out_stack.resize(size * outs.size());
        if (back_stack.size() < size * backs.size()) back_stack.resize(size * backs.size());
        for (std::size_t k = 0; k < outs.size(); ++k)
          builder.extend_into(Way::kOut, *outs[k], mid, out_stack.data() + k * size);
        for (std::size_t k = 0; k < backs.size(); ++k)
          builder.extend_into(Way::kBack, *backs[k], mid, back_stack.data() + k * size);
        // values(o, b) = sum of out(i, k) back(i, k) = trace of (A .. mid)(mid .. A).
        if (values.size() < outs.size() * backs.size()) values.resize(outs.size() * backs.size());
        gemm_raw(Op::kTranspose, Op::kNone, outs.size(), backs.size(), size, 1.0, out_stack.data(),
                 size, back_stack.data(), size, 0.0, values.data(), outs.size());
        Tuple tuple{};
        tuple[0] = a;
        for (std::size_t o = 0; o < outs.size(); ++o) {
          const Chain& out = *outs[o];
          for (int k = 0; k < out.length; ++k) tuple[static_cast<std::size_t>(k + 1)] = out.path[static_cast<std::size_t>(k)];
          tuple[static_cast<std::size_t>(out_steps)] = mid;
          for (std::size_t b = 0; b < backs.size(); ++b) {
            const Chain& back = *backs[b];
            // The way back was built from A downwards: its centers in increasing order are reversed.
            for (int k = 0; k < back.length; ++k)
              tuple[static_cast<std::size_t>(out_steps + 1 + k)] = back.path[static_cast<std::size_t>(back.length - 1 - k)];
            bn.at(tuple.data()) = values[b * outs.size() + o];
          }
        }
      }
    }
  });
}

double reference_indices(const Matrix& ps, const std::vector<int>& owner, CenterTupleArray& bn,
                         const std::function<void(std::size_t)>& progress) {
  const std::size_t n = owner.size();
  const int order = bn.order();
  if (order != 4 && order != 5) throw std::invalid_argument("reference_indices: order");
  bn.clear();
  double trace = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    const int a = owner[i - 1];
    for (std::size_t j = 1; j <= n; ++j) {
      const double ij = ps(i, j);
      if (ij == 0.0) continue;
      const int b = owner[j - 1];
      for (std::size_t k = 1; k <= n; ++k) {
        const double jk = ps(j, k);
        if (order == 5 && jk == 0.0) continue;
        const int c = owner[k - 1];
        const bool rising = a < b && b < c;
        for (std::size_t l = 1; l <= n; ++l) {
          const double kl = ps(k, l);
          const int d = owner[l - 1];
          if (order == 4) {
            const double value = ij * jk * kl * ps(l, i);
            trace += value;
            if (rising && c < d) {
              const int t[] = {a, b, c, d};
              bn.at(t) += value;
            }
            continue;
          }
          for (std::size_t m = 1; m <= n; ++m) {
            const double value = ij * jk * kl * ps(l, m) * ps(m, i);
            trace += value;
            if (rising && c < d && d < owner[m - 1]) {
              const int t[] = {a, b, c, d, owner[m - 1]};
              bn.at(t) += value;
            }
          }
        }
      }
    }
    progress(i);
  }
  return trace;
}

void MULTIC(const MulticenterCall& call, TextWriter& console, TextWriter& report) {
  if (call.centers <= 2) return;
  MulticenterCall settled = call;
  if (settled.memory_limit == 0) settled.memory_limit = platform::physical_memory_bytes();
  const CenterBlocks blocks(*call.ps, *call.owner, call.centers);
  SectionWriter out(settled, console, report);
  three_center_section(settled, blocks, out);
  for (int order = 4; order <= kMaxOrder; ++order)
    if (call.highest_order >= order && call.centers >= order) tuple_section(settled, blocks, order, out);
}

void run_multicenter(int spin, const Header& header, const Options& options,
                     const Fragments& fragments, const Matrix& ps, TextWriter& console,
                     TextWriter& report) {
  if (options[kOptMultiCenter] < 3) return;
  MulticenterCall call;
  call.highest_order = options[kOptMultiCenter];
  call.spin = spin;
  call.centers = fragments.count;
  call.electrons = header.nel[spin == 2 ? 1 : 0];
  call.owner = &fragments.owner;
  call.ps = &ps;
  call.labels = &fragments.symbols;
  call.master = options.master();
  MULTIC(call, console, report);
}

}  // namespace qorix::bondorder
