#include "composition/populations.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "common/matrix.hpp"
#include "common/parallel.hpp"

namespace qorix::composition {

PopulationKernel::PopulationKernel(int method, const Fragments& fragments, const Matrix& overlap,
                                   bool want_net)
    : method_(method),
      fragments_(fragments),
      overlap_(overlap),
      n_(fragments.owner.size()),
      nf_(static_cast<std::size_t>(fragments.nf)) {
  want_pairs_ = method == kMpa && fragments.overlap_populations && fragments.nf >= 2;
  want_net_ = want_net && method == kMpa;
  pair_count_ = want_pairs_ ? static_cast<std::size_t>(fragments.pair_count) : 0;
  if (method == kMpa && (want_pairs_ || want_net_)) {
    runs_.assign(nf_, {});
    for (std::size_t i = 0; i < n_; ++i) {
      auto& runs = runs_[static_cast<std::size_t>(fragments.owner[i] - 1)];
      if (!runs.empty() && runs.back().first + runs.back().length == i) {
        ++runs.back().length;
      } else {
        runs.push_back({i, 1});
      }
    }
  }
}

namespace {

// body(k) for the MO columns 0..w-1 of a panel, each of n elements and a step for each, on all
// cores where the panel is large.
template <class Body>
void for_columns(std::size_t w, std::size_t n, const Body& body) {
  parallel_ranges(w, 16, double(w) * double(n), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) body(k);
  });
}

}  // namespace

void PopulationKernel::analyse(const double* c, int width) {
  const auto w = static_cast<std::size_t>(width);
  // Every scheme sets each term of the panel (the split Mulliken product clears its own), so the
  // buffer is only made when it must grow: the last, narrower panel keeps the wider one.
  if (terms_.rows() != n_ || terms_.cols() < w) terms_.resize(n_, w);
  net_.assign(nf_ * w, 0.0);
  pairs_.assign(pair_count_ * w, 0.0);
  square_sum_.assign(w, 0.0);
  for_columns(w, n_, [&](std::size_t k) {
    const double* ck = c + k * n_;
    double sum = 0;
    for (std::size_t i = 0; i < n_; ++i) sum += ck[i] * ck[i];
    square_sum_[k] = sum;
  });
  if (method_ == kMpa) {
    // The products of the panel are the one dense work of the run: every core for them, and
    // no BLAS thread left spinning while the next panel is read and the tables are written.
    AllBlasThreads all_cores;
    mulliken(c, width);
  } else if (method_ == kMmpa) {
    mmpa(c, width);
  } else {
    double* terms = terms_.data();
    for (std::size_t x = 0; x < n_ * w; ++x) terms[x] = c[x] * c[x];
  }
}

void PopulationKernel::mulliken(const double* c, int width) {
  const auto w = static_cast<std::size_t>(width);
  const double* s = overlap_.data();
  const int* owner = fragments_.owner.data();
  double* product = terms_.data();  // S C, turned into the per-basis-function terms below
  if (want_pairs_) {
    // One fragment's columns of S at a time: the same product, split so that the cross terms
    // of every fragment pair and the net terms fall out of it.
    std::vector<int> pair_of(nf_ * nf_, 0);
    for (std::size_t a = 1; a <= nf_; ++a)
      for (std::size_t b = 1; b <= nf_; ++b)
        if (a != b)
          pair_of[(a - 1) * nf_ + (b - 1)] = fragments_.pair_number(static_cast<int>(a), static_cast<int>(b));
    work_.resize(n_, w);
    std::fill(product, product + n_ * w, 0.0);
    for (std::size_t f = 0; f < nf_; ++f) {
      if (f > 0) work_.fill(0.0);
      for (const Run& run : runs_[f])
        gemm_raw(Op::kNone, Op::kNone, n_, w, run.length, 1.0, s + run.first * n_, n_,
                 c + run.first, n_, 1.0, work_.data(), n_);
      for (std::size_t k = 0; k < w; ++k) {
        const double* ck = c + k * n_;
        const double* qk = work_.data() + k * n_;
        double* pk = product + k * n_;
        double* net = net_.data() + k * nf_;
        double* pairs = pairs_.data() + k * pair_count_;
        for (std::size_t i = 0; i < n_; ++i) {
          const double value = ck[i] * qk[i];
          const auto g = static_cast<std::size_t>(owner[i] - 1);
          if (g == f) {
            net[f] += value;
          } else {
            pairs[static_cast<std::size_t>(pair_of[f * nf_ + g] - 1)] += value;
          }
          pk[i] += qk[i];
        }
      }
    }
  } else {
    gemm_raw(Op::kNone, Op::kNone, n_, w, n_, 1.0, s, n_, c, n_, 0.0, product, n_);
    if (want_net_) {
      // Only the diagonal blocks of S: every basis function belongs to exactly one fragment,
      // so the blocks of all fragments share one buffer.
      work_.resize(n_, w);
      for (const auto& runs : runs_)
        for (const Run& row : runs)
          for (const Run& col : runs)
            gemm_raw(Op::kNone, Op::kNone, row.length, w, col.length, 1.0,
                     s + row.first + col.first * n_, n_, c + col.first, n_, 1.0,
                     work_.data() + row.first, n_);
      for (std::size_t k = 0; k < w; ++k) {
        const double* ck = c + k * n_;
        const double* dk = work_.data() + k * n_;
        double* net = net_.data() + k * nf_;
        for (std::size_t i = 0; i < n_; ++i)
          net[static_cast<std::size_t>(owner[i] - 1)] += ck[i] * dk[i];
      }
    }
  }
  for_columns(w, n_, [&](std::size_t k) {
    for (std::size_t x = k * n_; x < (k + 1) * n_; ++x) product[x] *= c[x];
  });
}

namespace {

constexpr std::size_t kMmpaTile = 8;

// The eight MOs of a tile side by side: one vector register where the processor has 512-bit
// ones, two or four narrower ones elsewhere; each lane is computed exactly as a lone MO would be.
typedef double TileLanes __attribute__((vector_size(kMmpaTile * sizeof(double))));
// Always inlined into the vector routine, so the calling convention of a wide vector (which
// differs between targets) never comes into play.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::always_inline]] inline TileLanes load_lanes(const double* p) {
  TileLanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store_lanes(double* p, TileLanes v) { std::memcpy(p, &v, sizeof v); }

// One tile of MOs: each pair of basis functions is visited once and shares c_i^2 + c_j^2 between
// its two halves. Each half keeps its own division and every sum runs over j in ascending order,
// so the sums are those of the plain double loop to the last bit (a shared reciprocal would move
// the last bit and, with it, the order of equal shares in the sorted lists).
__attribute__((target_clones("avx512f", "avx2", "default"))) void mmpa_tile_sums(
    const double* s, std::size_t n, const double* ct, const double* csq, double* acc) {
  for (std::size_t i = 0; i < n; ++i) {
    const TileLanes ci = load_lanes(ct + i * kMmpaTile);
    bool any = false;
    for (std::size_t t = 0; t < kMmpaTile; ++t) any = any || ci[t] != 0.0;
    // A basis function absent from every MO of the tile adds nothing to its partners.
    if (!any) continue;
    const TileLanes ci2 = load_lanes(csq + i * kMmpaTile);
    const double* column = s + i * n;
    TileLanes sum_i = load_lanes(acc + i * kMmpaTile);
    for (std::size_t j = i + 1; j < n; ++j) {
      const double sij = column[j];
      if (sij == 0.0) continue;
      const TileLanes cj = load_lanes(ct + j * kMmpaTile);
      const TileLanes both = ci2 + load_lanes(csq + j * kMmpaTile);
      sum_i += sij * cj / both;
      store_lanes(acc + j * kMmpaTile, load_lanes(acc + j * kMmpaTile) + sij * ci / both);
    }
    store_lanes(acc + i * kMmpaTile, sum_i);
  }
}
#pragma GCC diagnostic pop

// The same sums with one division per pair instead of two: y = 1/(c_i^2 + c_j^2) is shared by
// both halves, and each quotient a/b (a = S_ij c_j or S_ij c_i) is q = a y corrected by
// q + (a - b q) y, with a - b q exact through a fused multiply-add. When y is the correctly
// rounded reciprocal and q within one unit in the last place, the corrected quotient is the
// correctly rounded a/b (Markstein's theorem), the very value of the division, so the sums
// keep every bit. That holds while no quantity leaves the normal range of doubles: the caller
// makes sure that every nonzero coefficient and overlap lies between 2^-200 and 2^200.
__attribute__((target("avx512f"), always_inline)) inline __m512d exact_quotient(__m512d a,
                                                                                 __m512d b,
                                                                                 __m512d y) {
  const __m512d q = _mm512_mul_pd(a, y);
  return _mm512_fmadd_pd(_mm512_fnmadd_pd(q, b, a), y, q);
}

__attribute__((target("avx512f"), always_inline)) inline bool any_nonzero(__m512d lanes) {
  return _mm512_cmp_pd_mask(lanes, _mm512_setzero_pd(), _CMP_NEQ_UQ) != 0;
}

// The two shares of the pair (k, j): S_kj c_j / (c_k^2 + c_j^2) to k's sum, S_kj c_k / (the same)
// to j's, k's first.
__attribute__((target("avx512f"), always_inline)) inline void add_pair_shares(
    double skj, __m512d ck, __m512d ck2, __m512d cj, __m512d cj2, __m512d& sum_k, __m512d& sum_j) {
  const __m512d overlap = _mm512_set1_pd(skj);
  const __m512d both = _mm512_add_pd(ck2, cj2);
  const __m512d y = _mm512_div_pd(_mm512_set1_pd(1.0), both);
  sum_k = _mm512_add_pd(sum_k, exact_quotient(_mm512_mul_pd(overlap, cj), both, y));
  sum_j = _mm512_add_pd(sum_j, exact_quotient(_mm512_mul_pd(overlap, ck), both, y));
}

// Rows i and i + 1 of S at once where both take part, so that the data of each partner j is
// loaded once for two rows; each sum still takes its shares in the order of the single rows.
__attribute__((target("avx512f"))) void mmpa_tile_sums_reciprocal(
    const double* s, std::size_t n, const double* ct, const double* csq, double* acc) {
  auto lanes = [](auto* base, std::size_t row) { return base + row * kMmpaTile; };
  for (std::size_t i = 0; i < n;) {
    const __m512d ci = _mm512_loadu_pd(lanes(ct, i));
    if (!any_nonzero(ci)) {
      ++i;
      continue;
    }
    const __m512d ci2 = _mm512_loadu_pd(lanes(csq, i));
    const double* column = s + i * n;
    __m512d sum_i = _mm512_loadu_pd(lanes(acc, i));
    const bool two = i + 1 < n && any_nonzero(_mm512_loadu_pd(lanes(ct, i + 1)));
    const std::size_t rows = two ? 2 : 1;
    const __m512d cn = two ? _mm512_loadu_pd(lanes(ct, i + 1)) : ci;
    const __m512d cn2 = two ? _mm512_loadu_pd(lanes(csq, i + 1)) : ci2;
    const double* next_column = two ? s + (i + 1) * n : column;
    __m512d sum_n = two ? _mm512_loadu_pd(lanes(acc, i + 1)) : sum_i;
    if (two && column[i + 1] != 0.0) add_pair_shares(column[i + 1], ci, ci2, cn, cn2, sum_i, sum_n);
    for (std::size_t j = i + rows; j < n; ++j) {
      const double sij = column[j], snj = two ? next_column[j] : 0.0;
      if (sij == 0.0 && snj == 0.0) continue;
      const __m512d cj = _mm512_loadu_pd(lanes(ct, j));
      const __m512d cj2 = _mm512_loadu_pd(lanes(csq, j));
      __m512d acc_j = _mm512_loadu_pd(lanes(acc, j));
      if (sij != 0.0) add_pair_shares(sij, ci, ci2, cj, cj2, sum_i, acc_j);
      if (snj != 0.0) add_pair_shares(snj, cn, cn2, cj, cj2, sum_n, acc_j);
      _mm512_storeu_pd(lanes(acc, j), acc_j);
    }
    _mm512_storeu_pd(lanes(acc, i), sum_i);
    if (two) _mm512_storeu_pd(lanes(acc, i + 1), sum_n);
    i += rows;
  }
}

// Whether every nonzero magnitude of values lies between 2^-200 and 2^200.
bool within_safe_range(const double* values, std::size_t count) {
  constexpr double kLeast = 0x1p-200, kMost = 0x1p200;
  bool inside = true;
  for (std::size_t x = 0; x < count; ++x) {
    const double magnitude = std::fabs(values[x]);
    inside = inside && (magnitude == 0.0 || (magnitude >= kLeast && magnitude <= kMost));
  }
  return inside;
}

void mmpa_tile(const double* s, std::size_t n, const double* c, std::size_t first, std::size_t tile,
               bool reciprocal, double* ct, double* csq, double* acc, double* terms) {
  constexpr std::size_t kTile = kMmpaTile;
  std::fill(ct, ct + n * kTile, 0.0);
  std::fill(acc, acc + n * kTile, 0.0);
  for (std::size_t t = 0; t < tile; ++t) {
    const double* ck = c + (first + t) * n;
    for (std::size_t j = 0; j < n; ++j) ct[j * kTile + t] = ck[j];
  }
  for (std::size_t x = 0; x < n * kTile; ++x) csq[x] = ct[x] * ct[x];
  if (reciprocal && within_safe_range(ct, n * kTile)) {
    mmpa_tile_sums_reciprocal(s, n, ct, csq, acc);
  } else {
    mmpa_tile_sums(s, n, ct, csq, acc);
  }
  // Outside the vector routine, whose targets may fuse a multiply and an add into one rounding.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t t = 0; t < tile; ++t) {
      const double value = ct[i * kTile + t], square = csq[i * kTile + t];
      terms[(first + t) * n + i] = value == 0.0 ? 0.0 : square + 2.0 * value * square * acc[i * kTile + t];
    }
}

}  // namespace

void PopulationKernel::mmpa(const double* c, int width) {
  // Each cross term 2 c_i c_j S_ij goes to i in the ratio c_i^2 : c_j^2, which has no product
  // form; tiles of MOs share each pass over a column of S and are spread over the cores.
  const auto w = static_cast<std::size_t>(width);
  const std::size_t tiles = (w + kMmpaTile - 1) / kMmpaTile;
  const double* s = overlap_.data();
  // Work: every pair of basis functions for every MO.
  const double work = double(w) * double(n_) * double(n_);
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(tiles, static_cast<std::size_t>(pass_threads(work))));
  // Each worker's scratch is taken before any work starts, so a lack of memory surfaces here.
  const std::size_t scratch = 3 * n_ * kMmpaTile;
  mmpa_scratch_.resize(workers * scratch);
  // One division per pair where the processor has the wide vector units with fused
  // multiply-adds and the overlap matrix lies in the range where that keeps every bit.
  if (!mmpa_reciprocal_checked_) {
    mmpa_reciprocal_checked_ = true;
    mmpa_reciprocal_ = __builtin_cpu_supports("avx512f") && within_safe_range(s, n_ * n_);
  }
  // Each worker takes the next tile left, so a slow core holds back no others.
  std::atomic<std::size_t> next{0};
  parallel_ranges(workers, 1, work, [&](std::size_t first_worker, std::size_t last_worker) {
    for (std::size_t worker = first_worker; worker < last_worker; ++worker) {
      double* ct = mmpa_scratch_.data() + worker * scratch;
      for (std::size_t tile = next++; tile < tiles; tile = next++) {
        const std::size_t first = tile * kMmpaTile;
        mmpa_tile(s, n_, c, first, std::min(kMmpaTile, w - first), mmpa_reciprocal_, ct,
                  ct + n_ * kMmpaTile, ct + 2 * n_ * kMmpaTile, terms_.data());
      }
    }
  });
  for (std::size_t k = 0; k < w; ++k) {
    const double* ck = c + k * n_;
    double* net = net_.data() + k * nf_;
    for (std::size_t i = 0; i < n_; ++i)
      net[static_cast<std::size_t>(fragments_.owner[i] - 1)] += ck[i] * ck[i];
  }
}

}  // namespace qorix::composition
