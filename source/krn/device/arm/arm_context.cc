/*
 * Serves scratch memory from a vector of buffers, one per slot, that grows on demand. The
 * one-argument overload forwards to slot 0; the other validates the request, allocates aside and
 * then updates the vector, so a failed call leaves earlier pointers valid.
 */
#include "krn/device/arm/arm_context.h"

#include <climits>
#include <cstdint>

namespace krni {

namespace {

constexpr int kWorkSpaceAlignment = 64;

}  // namespace

ArmContext::~ArmContext() = default;

void* ArmContext::GetSharedWorkSpace(size_t size) {
    return GetSharedWorkSpace(size, 0);
}

void* ArmContext::GetSharedWorkSpace(size_t size, int slot) {
    if (slot < 0 || size > static_cast<size_t>(INT_MAX)) {
        return nullptr;
    }
    // A request for 65 bytes becomes (65 + 63) / 64 * 64 = 128. The 64-bit sum keeps sizes near
    // INT_MAX from overflowing before the check below.
    const int64_t rounded = (static_cast<int64_t>(size) + kWorkSpaceAlignment - 1) / kWorkSpaceAlignment *
                            kWorkSpaceAlignment;
    if (rounded > INT_MAX) {
        return nullptr;
    }
    const int bytes = static_cast<int>(rounded);
    // Built aside and committed only when every allocation succeeded.
    std::vector<RawBuffer> added;
    for (size_t i = work_spaces_.size(); i <= static_cast<size_t>(slot); ++i) {
        added.emplace_back(bytes, kWorkSpaceAlignment);
        if (bytes > 0 && !added.back().data<char>()) {
            return nullptr;
        }
    }
    if (added.empty() && static_cast<size_t>(work_spaces_[slot].GetBytesSize()) < size) {
        RawBuffer grown(bytes, kWorkSpaceAlignment);
        if (!grown.data<char>()) {
            return nullptr;
        }
        work_spaces_[slot] = grown;
    }
    work_spaces_.insert(work_spaces_.end(), added.begin(), added.end());
    return work_spaces_[slot].data<void>();
}

}  // namespace krni
