#ifndef TESTS_KRN_UTILS_WRAPPED_BLOB_H_
#define TESTS_KRN_UTILS_WRAPPED_BLOB_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "krn/core/blob.h"

namespace krni {

// A blob over test-owned memory whose data starts bytes_offset bytes after
// base, as blobs sharing one block do.
inline std::unique_ptr<Blob> WrapBlob(void* base, DimsVector dims, uint64_t bytes_offset = 0,
                                      DataType data_type = DATA_TYPE_FLOAT) {
    BlobDesc desc;
    desc.data_type = data_type;
    desc.data_format = DATA_FORMAT_NCHW;
    desc.dims = std::move(dims);
    BlobHandle handle;
    handle.base = base;
    handle.bytes_offset = bytes_offset;
    return std::make_unique<Blob>(desc, handle);
}

// Blobs laid out one after another in one block of four-byte values, a guard
// value before and after each, all at non-zero offsets of the same base.
class SharedBlock {
public:
    static constexpr float kGuard = -77.0f;

    // Slots take their initial values; call before Blobs().
    void Add(std::vector<float> values, DimsVector dims) { slots_.push_back({std::move(values), std::move(dims), 0}); }

    // Builds the block and one blob per slot, in the order added.
    std::vector<Blob*> Blobs() {
        block_.assign(1, kGuard);
        for (Slot& slot : slots_) {
            slot.offset = block_.size();
            block_.insert(block_.end(), slot.values.begin(), slot.values.end());
            block_.push_back(kGuard);
        }
        blobs_.clear();
        std::vector<Blob*> blobs;
        for (const Slot& slot : slots_) {
            blobs_.push_back(WrapBlob(block_.data(), slot.dims, slot.offset * sizeof(float)));
            blobs.push_back(blobs_.back().get());
        }
        return blobs;
    }

    // Slot i's values now, as floats or as int32.
    std::vector<float> Values(size_t i) const {
        const auto begin = block_.begin() + slots_[i].offset;
        return std::vector<float>(begin, begin + slots_[i].values.size());
    }
    std::vector<int32_t> Ints(size_t i) const {
        std::vector<int32_t> ints(slots_[i].values.size());
        std::memcpy(ints.data(), block_.data() + slots_[i].offset, ints.size() * sizeof(int32_t));
        return ints;
    }

    bool GuardsIntact() const {
        for (const Slot& slot : slots_) {
            if (block_[slot.offset - 1] != kGuard || block_[slot.offset + slot.values.size()] != kGuard) {
                return false;
            }
        }
        return true;
    }

private:
    struct Slot {
        std::vector<float> values;
        DimsVector dims;
        size_t offset;
    };
    std::vector<Slot> slots_;
    std::vector<float> block_;
    std::vector<std::unique_ptr<Blob>> blobs_;
};

}  // namespace krni

#endif  // TESTS_KRN_UTILS_WRAPPED_BLOB_H_
