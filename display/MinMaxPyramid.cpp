#include "display/MinMaxPyramid.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zuva::display {

namespace {

constexpr MinMaxPyramid::Range kEmpty{std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity()};

void merge(MinMaxPyramid::Range& into, const MinMaxPyramid::Range& r) {
    into.min = std::min(into.min, r.min);
    into.max = std::max(into.max, r.max);
}

static_assert(MinMaxPyramid::kBaseBlock % 4 == 0 && MinMaxPyramid::kChunkSize % MinMaxPyramid::kBaseBlock == 0);

// The smallest and largest of one whole level-0 block, four lanes at a time (the
// compiler's vector operations), with the comparisons of scanSamples.
MinMaxPyramid::Range blockMinMax(const float* v) {
    using Lanes = float __attribute__((vector_size(16)));
    Lanes lo = {kEmpty.min, kEmpty.min, kEmpty.min, kEmpty.min};
    Lanes hi = {kEmpty.max, kEmpty.max, kEmpty.max, kEmpty.max};
    for (std::size_t i = 0; i < MinMaxPyramid::kBaseBlock; i += 4) {
        Lanes a;
        std::memcpy(&a, v + i, sizeof a);
        lo = a < lo ? a : lo;
        hi = hi < a ? a : hi;
    }
    MinMaxPyramid::Range r = kEmpty;
    for (int l = 0; l < 4; ++l) {
        r.min = lo[l] < r.min ? lo[l] : r.min;
        r.max = r.max < hi[l] ? hi[l] : r.max;
    }
    return r;
}

// The size of a huge page on x86-64 and arm64 (4 KiB base pages), and the largest
// slab taken at once (some 30 days at 256 Hz per component); beyond it the chunks
// come one by one.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargestSlab = std::size_t{4} << 30;

std::size_t roundUp(std::size_t v, std::size_t m) { return (v + m - 1) / m * m; }
std::size_t roundDown(std::size_t v, std::size_t m) { return v / m * m; }

}  // namespace

void MinMaxPyramid::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    ownChunks_.clear();
    ownChunks_.shrink_to_fit();
    slab_.reset();
    slabChunks_ = 0;
    levels_.clear();
    levels_.shrink_to_fit();
    size_ = 0;
    reserved_ = 0;
}

void MinMaxPyramid::reserve(std::size_t n) {
    reserved_ = std::max(reserved_, n);
    const std::size_t chunks = (n + kChunkSize - 1) >> kChunkBits;
    chunks_.reserve(chunks);
    if (size_ != 0 || slab_ || chunks < 2) return;
    if (chunks > kLargestSlab / (kChunkSize * sizeof(float))) return;  // chunk by chunk, as without a reserve
    const std::size_t bytes = roundUp(chunks * kChunkSize * sizeof(float), kHugePage);
    void* slab = std::aligned_alloc(kHugePage, bytes);
    if (slab == nullptr) return;
    // Advice only: without huge pages the slab is ordinary memory.
    ::madvise(slab, bytes, MADV_HUGEPAGE);
    slab_.reset(static_cast<float*>(slab));
    slabChunks_ = bytes / (kChunkSize * sizeof(float));
}

void MinMaxPyramid::FreeSlab::operator()(float* p) const { std::free(p); }

void MinMaxPyramid::growLevel(std::size_t k, std::size_t count) {
    auto& level = levels_[k];
    if (count > level.capacity()) {
        // The blocks of level k that the reserved samples need, when more than asked.
        std::size_t blocks = (reserved_ + kBaseBlock - 1) / kBaseBlock;
        for (std::size_t i = 0; i < k; ++i) blocks = (blocks + kFanout - 1) / kFanout;
        level.reserve(std::max(count, blocks));
    }
    level.resize(count);
}

void MinMaxPyramid::append(const float* values, std::size_t n) {
    if (n == 0) return;
    const std::size_t first = size_;
    while (n > 0) {
        const std::size_t offset = size_ & (kChunkSize - 1);
        if (offset == 0 && (size_ >> kChunkBits) == chunks_.size()) {
            if (chunks_.size() < slabChunks_) {
                chunks_.push_back(slab_.get() + chunks_.size() * kChunkSize);
            } else {
                ownChunks_.push_back(std::make_unique_for_overwrite<float[]>(kChunkSize));
                chunks_.push_back(ownChunks_.back().get());
            }
        }
        const std::size_t take = std::min(n, kChunkSize - offset);
        std::copy_n(values, take, chunks_[size_ >> kChunkBits] + offset);
        values += take;
        n -= take;
        size_ += take;
    }
    rebuildFrom(first);
}

void MinMaxPyramid::rebuildFrom(std::size_t firstNewSample) {
    // Level 0 from the samples: the block holding the first new sample onwards.
    std::size_t from = firstNewSample / kBaseBlock;
    std::size_t count = roundUp(size_, kBaseBlock) / kBaseBlock;
    if (levels_.empty()) levels_.emplace_back();
    {
        growLevel(0, count);
        auto& level = levels_[0];
        // Whole blocks straight from their chunk (a chunk holds whole blocks); the
        // last, partial one through scanSamples.
        const std::size_t whole = size_ / kBaseBlock;
        for (std::size_t j = from; j < std::min(whole, count); ++j) {
            const std::size_t first = j * kBaseBlock;
            const float* v = chunks_[first >> kChunkBits] + (first & (kChunkSize - 1));
            level[j] = blockMinMax(v);
        }
        for (std::size_t j = std::max(from, whole); j < count; ++j) {
            level[j] = scanSamples(j * kBaseBlock, std::min(size_, (j + 1) * kBaseBlock));
        }
    }
    // Each further level from the one below, until a level has at most kFanout blocks.
    for (std::size_t k = 1; levels_[k - 1].size() > kFanout; ++k) {
        // A level that comes into being now is built whole, not from the new samples on.
        const bool fresh = levels_.size() == k;
        if (fresh) levels_.emplace_back();  // before taking references into levels_
        const auto& below = levels_[k - 1];
        from = fresh ? 0 : from / kFanout;
        count = roundUp(below.size(), kFanout) / kFanout;
        growLevel(k, count);
        auto& level = levels_[k];
        for (std::size_t j = from; j < count; ++j) {
            Range r = kEmpty;
            const std::size_t end = std::min(below.size(), (j + 1) * kFanout);
            for (std::size_t i = j * kFanout; i < end; ++i) merge(r, below[i]);
            level[j] = r;
        }
    }
}

MinMaxPyramid::Range MinMaxPyramid::scanSamples(std::size_t begin, std::size_t end) const {
    Range r = kEmpty;
    while (begin < end) {
        const float* chunk = chunks_[begin >> kChunkBits];
        const std::size_t offset = begin & (kChunkSize - 1);
        const std::size_t stop = std::min(end - begin, kChunkSize - offset) + offset;
        float lo = r.min;
        float hi = r.max;
        for (std::size_t i = offset; i < stop; ++i) {
            lo = std::min(lo, chunk[i]);
            hi = std::max(hi, chunk[i]);
        }
        r = {lo, hi};
        begin += stop - offset;
    }
    return r;
}

MinMaxPyramid::Range MinMaxPyramid::minMax(std::size_t begin, std::size_t end) const {
    end = std::min(end, size_);
    if (begin >= end) return kEmpty;

    // The samples before the first and after the last whole level-0 block.
    std::size_t lo = roundUp(begin, kBaseBlock);
    std::size_t hi = roundDown(end, kBaseBlock);
    if (lo >= hi) return scanSamples(begin, end);
    Range r = scanSamples(begin, lo);
    merge(r, scanSamples(hi, end));
    lo /= kBaseBlock;
    hi /= kBaseBlock;

    // Climb: at each level take the blocks left over at both ends, then go up.
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const auto& level = levels_[k];
        const std::size_t up = roundUp(lo, kFanout);
        const std::size_t down = roundDown(hi, kFanout);
        if (k + 1 == levels_.size() || up >= down) {
            for (std::size_t j = lo; j < hi; ++j) merge(r, level[j]);
            return r;
        }
        for (std::size_t j = lo; j < up; ++j) merge(r, level[j]);
        for (std::size_t j = down; j < hi; ++j) merge(r, level[j]);
        lo = up / kFanout;
        hi = down / kFanout;
    }
    return r;
}

std::size_t MinMaxPyramid::memoryBytes() const {
    // The slab's unused chunks are address space only, never touched.
    std::size_t bytes = chunks_.size() * kChunkSize * sizeof(float) + chunks_.capacity() * sizeof(chunks_[0]) +
                        ownChunks_.capacity() * sizeof(ownChunks_[0]);
    for (const auto& level : levels_) bytes += level.capacity() * sizeof(Range);
    return bytes;
}

}  // namespace zuva::display
