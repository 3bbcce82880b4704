/*
 * Works out how operand shapes line up for broadcasting. BroadCastTypeFilter and BroadCastInit
 * sort shapes into BroadcastType classes by comparing dims at the same index, while
 * BinaryComputeOffset (through PadShape) and BroadcastBatch align shapes to the right. No state is
 * kept; results leave through the arguments, and BroadCastInit may leave type and swap untouched,
 * so callers must initialise both.
 */
#include "krn/device/cpu/acc/cpu_broadcast_utils.h"

#include <algorithm>

#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Equal ranks and equal dims from `from` on.
bool EqualFrom(const DimsVector& a, const DimsVector& b, int from) {
    // A rank of `from` or less is refused, so at least one dim is really compared.
    if (a.size() != b.size() || static_cast<int>(a.size()) <= from) return false;
    for (size_t i = from; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

void PadShape(int pad_count, int rank, DimsVector& padded, const DimsVector& shape) {
    if (static_cast<int>(padded.size()) < rank) padded.resize(rank);
    for (int i = 0; i < rank; ++i) {
        // With pad_count 2 and rank 4, shape {3, 5} becomes {1, 1, 3, 5}.
        const int j = i - pad_count;
        padded[i]   = i < pad_count ? 1 : (j < static_cast<int>(shape.size()) ? shape[j] : 1);
    }
}

void BroadCastTypeFilter(const DimsVector& out, const DimsVector& in, BroadcastType& type) {
    if (in == out) {
        type = BroadcastTypeNormal;
        return;
    }
    const BroadcastType leading[] = {BroadcastTypeElement, BroadcastTypeHeightWidth, BroadcastTypeWidth};
    for (int from = 1; from <= 3; ++from) {
        // The smallest `from` wins. These rules also run before the single-value test: {1, 1, 1,
        // 1} against {2, 8, 4, 1} is classed as Width, not Single.
        if (EqualFrom(in, out, from) && DimsVectorUtils::Count(in, 0, from) == 1) {
            type = leading[from - 1];
            return;
        }
    }
    const int count = DimsVectorUtils::Count(in);
    if (count == 1) {
        type = BroadcastTypeSingle;
    } else if (out.size() > 1 && in.size() > 1 && count == out[1] && count == in[1]) {
        type = BroadcastTypeChannel;
    } else {
        type = BroadcastTypeGeneral;
    }
}

void BroadCastInit(const DimsVector& out, const DimsVector& a, const DimsVector& b, BroadcastType& type,
                   DimsVector& broadcast_dims, bool& swap) {
    if (a == b) {
        type = BroadcastTypeNormal;
        broadcast_dims.clear();
        return;
    }
    const BroadcastType leading[] = {BroadcastTypeElement, BroadcastTypeHeightWidth, BroadcastTypeWidth};
    for (int from = 1; from <= 3; ++from) {
        if (EqualFrom(a, b, from) &&
            (DimsVectorUtils::Count(a, 0, from) == 1 || DimsVectorUtils::Count(b, 0, from) == 1)) {
            type = leading[from - 1];
            broadcast_dims.clear();
            const int axis = from == 1 ? 0 : 1;
            // Once the trailing dims match, this one dim shows which operand is the smaller.
            if (a[axis] < b[axis]) swap = true;
            return;
        }
    }
    if (a == out) {
        broadcast_dims = b;
    } else {
        broadcast_dims = a;
        swap           = true;
    }
}

void BinaryComputeOffset(DimsVector& steps, const DimsVector& in, const DimsVector& out) {
    const int rank = static_cast<int>(out.size());
    DimsVector padded;
    const int pad = rank - static_cast<int>(in.size());
    PadShape(pad > 0 ? pad : 0, rank, padded, in);
    steps.assign(rank, 0);
    int stride = 1;
    for (int i = rank - 1; i >= 0; --i) {
        // For in {3, 1} and out {2, 3, 4}, padding gives {1, 3, 1} and the steps become {0, 1, 0}.
        steps[i] = padded[i] == out[i] ? stride : 0;
        stride *= padded[i];
    }
}

bool BroadcastBatch(const DimsVector& a, const DimsVector& b, DimsVector* batch) {
    const size_t rank = std::max(a.size(), b.size());
    batch->assign(rank, 1);
    for (size_t i = 0; i < rank; ++i) {
        // {5, 1} and {4, 1, 3} give {4, 5, 3}; on a mismatch, batch may already be partly filled.
        const int x = i < rank - a.size() ? 1 : a[i - (rank - a.size())];
        const int y = i < rank - b.size() ? 1 : b[i - (rank - b.size())];
        if (x != y && x != 1 && y != 1) return false;
        (*batch)[i] = x == 1 ? y : x;
    }
    return true;
}

}  // namespace krni
