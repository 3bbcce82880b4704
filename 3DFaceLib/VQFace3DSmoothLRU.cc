/*
 * Keeps a recency-ordered list and a hash index of its iterators in step; splice moves a node
 * without invalidating the iterator stored for it.
 */
#include "3DFaceLib/VQFace3DSmoothLRU.h"

VQFace3DSmoothLRU::VQFace3DSmoothLRU() { index_.max_load_factor(1.0f); }

int VQFace3DSmoothLRU::Init(int value) {
    capacity = value;
    return 0;
}

int VQFace3DSmoothLRU::SetCapacity(int value) { return Init(value); }

int VQFace3DSmoothLRU::Get(int key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return -1;
    recency_.splice(recency_.begin(), recency_, it->second);
    return it->second->second;
}

int VQFace3DSmoothLRU::Put(int key, int value) {
    const auto it = index_.find(key);
    if (it != index_.end()) {
        recency_.splice(recency_.begin(), recency_, it->second);
        it->second->second = value;
        return -1;
    }
    int evicted = -1;
    // With capacity 2 and keys 7, then 9 stored, Put(4, v) drops 7 and returns it. A negative
    // capacity counts as 0.
    if (!recency_.empty() && recency_.size() == size_t(capacity < 0 ? 0 : capacity)) {
        evicted = recency_.back().first;
        index_.erase(evicted);
        recency_.pop_back();
    }
    recency_.emplace_front(key, value);
    index_[key] = recency_.begin();
    return evicted;
}
