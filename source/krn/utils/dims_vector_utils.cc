/*
 * Forms element counts over ranges of dims, merges and compares shapes, and converts between flat
 * offsets and indexes. Products come in two kinds: Count narrows silently, while the checked
 * functions share CheckedProductOf and report negatives and overflow through their return value.
 * End indexes pass through ClipEnd, so a negative or too large end means the end of the vector.
 * Nothing is kept between calls.
 */
#include "krn/utils/dims_vector_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace krni {

namespace {

int ClipEnd(int end_index, size_t size) {
    if (end_index < 0 || end_index > static_cast<int>(size)) {
        return static_cast<int>(size);
    }
    return end_index;
}

// Entries pair up from the front, unlike the tail alignment of DimsFunctionUtils::Expand: Max of
// {2, 3, 4} and {5, 1} is {5, 3, 4}. Clipping the end to the shorter length keeps both reads in
// range.
template <typename Pick>
DimsVector Combine(const DimsVector& dims0, const DimsVector& dims1, int start_index, int end_index, Pick pick) {
    const bool first_longer   = dims0.size() >= dims1.size();
    DimsVector result         = first_longer ? dims0 : dims1;
    const DimsVector& shorter = first_longer ? dims1 : dims0;
    const int end             = ClipEnd(end_index, shorter.size());
    for (int i = std::max(start_index, 0); i < end; ++i) {
        result[i] = pick(dims0[i], dims1[i]);
    }
    return result;
}

// The checked product of [begin, end): negatives and zeros first, so that the
// answer does not depend on where an overflow happens to stop the product.
template <typename It>
int64_t CheckedProductOf(It begin, It end) {
    // The whole range is scanned before multiplying, so {70000, 70000, 0} gives 0 and {70000,
    // 70000, -1} gives -1 rather than kCountOverflow.
    bool has_zero = false;
    for (It it = begin; it != end; ++it) {
        if (*it < 0) {
            return -1;
        }
        has_zero = has_zero || *it == 0;
    }
    if (has_zero) {
        return 0;
    }
    int64_t product = 1;
    for (It it = begin; it != end; ++it) {
        // Both sides at most INT_MAX: the product stays below 2^62.
        if (*it > INT_MAX) {
            return DimsVectorUtils::kCountOverflow;
        }
        product *= *it;
        if (product > INT_MAX) {
            return DimsVectorUtils::kCountOverflow;
        }
    }
    return product;
}

}  // namespace

int64_t DimsVectorUtils::CheckedCount(const DimsVector& dims, int start_index, int end_index) {
    const int end = ClipEnd(end_index, dims.size());
    // Start is held within [0, end], so the iterators never cross and a start past the end gives
    // the empty product 1.
    const int start = std::min(std::max(start_index, 0), end);
    return CheckedProductOf(dims.begin() + start, dims.begin() + end);
}

int64_t DimsVectorUtils::CheckedProduct(std::initializer_list<int64_t> factors) {
    return CheckedProductOf(factors.begin(), factors.end());
}

bool DimsVectorUtils::MagnitudeCountFitsInt(const DimsVector& dims) {
    std::vector<int64_t> magnitudes;
    magnitudes.reserve(dims.size());
    for (int dim : dims) {
        // Widened first because the magnitude of INT_MIN does not fit int. With no negatives left,
        // CheckedProductOf cannot return -1, so {-1, 3, 224} is judged by 672.
        magnitudes.push_back(std::llabs(static_cast<int64_t>(dim)));
    }
    return CheckedProductOf(magnitudes.begin(), magnitudes.end()) <= INT_MAX;
}

int DimsVectorUtils::Count(const DimsVector& dims, int start_index, int end_index) {
    const int end   = ClipEnd(end_index, dims.size());
    // Unsigned arithmetic wraps instead of overflowing; narrowed, the value is
    // the same as the signed product wherever that fits.
    uint64_t product = 1;
    // The start is used as given and must not be negative. A wrapped result can look valid: 70000
    // * 70000 narrows to 605032704, so sizes that need an overflow check go through CheckedCount.
    for (int i = start_index; i < end; ++i) {
        product *= static_cast<uint64_t>(static_cast<int64_t>(dims[i]));
    }
    return static_cast<int>(static_cast<int64_t>(product));
}

DimsVector DimsVectorUtils::Max(const DimsVector& dims0, const DimsVector& dims1, int start_index, int end_index) {
    return Combine(dims0, dims1, start_index, end_index, [](int a, int b) { return std::max(a, b); });
}

DimsVector DimsVectorUtils::Min(const DimsVector& dims0, const DimsVector& dims1, int start_index, int end_index) {
    return Combine(dims0, dims1, start_index, end_index, [](int a, int b) { return std::min(a, b); });
}

bool DimsVectorUtils::Equal(const DimsVector& dims0, const DimsVector& dims1, int start_index, int end_index) {
    // The start must name an existing entry, so two empty vectors compare as not equal.
    if (start_index < 0 || start_index >= static_cast<int>(dims0.size()) || dims0.size() != dims1.size()) {
        return false;
    }
    const int end = ClipEnd(end_index, dims0.size());
    for (int i = start_index; i < end; ++i) {
        if (dims0[i] != dims1[i]) {
            return false;
        }
    }
    return true;
}

// Needs at least four entries and returns exactly four: {1, 3, 20, 30} becomes {1, 20, 30, 3}.
DimsVector DimsVectorUtils::NCHW2NHWC(const DimsVector& dims) { return {dims[0], dims[2], dims[3], dims[1]}; }

DimsVector DimsVectorUtils::NHWC2NCHW(const DimsVector& dims) { return {dims[0], dims[3], dims[1], dims[2]}; }

// Peels off the last axis first: offset 17 in {2, 3, 4} leaves 1 and 4, then 1 and 1, giving {1,
// 1, 1}. The dims must be non-zero, as they divide.
DimsVector DimsOffsetUtils::ConvertOffsetToIndex(const DimsVector& dims, int offset) {
    DimsVector index(dims.size(), 0);
    for (int i = static_cast<int>(dims.size()) - 1; i >= 0; --i) {
        index[i] = offset % dims[i];
        offset /= dims[i];
    }
    return index;
}

int DimsOffsetUtils::ConvertIndexToOffset(const DimsVector& dims, const DimsVector& index) {
    int offset = 0;
    for (size_t i = 0; i < dims.size(); ++i) {
        // Undoes the conversion above: {1, 1, 1} in {2, 3, 4} runs 1, then 1 * 3 + 1 = 4, then 4 *
        // 4 + 1 = 17.
        offset = offset * dims[i] + index[i];
    }
    return offset;
}

}  // namespace krni
