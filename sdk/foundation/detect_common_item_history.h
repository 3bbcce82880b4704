#ifndef SDK_FOUNDATION_DETECT_COMMON_ITEM_HISTORY_H_
#define SDK_FOUNDATION_DETECT_COMMON_ITEM_HISTORY_H_

#include <deque>
#include <vector>

namespace vqailib {

// One frame's classification of a tracked object.
struct VQClassifyCache {
    int index = -1;  // label index, -1 when absent
    float confidence = 0.0f;
    std::vector<float> values;
};

// What a track remembers across frames; copies of an item share one record.
struct VQDetectCommonItemParamsHistory {
    int window_length = 7;                    // frames kept per queue
    std::deque<VQClassifyCache> classify_queue;  // newest first
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_DETECT_COMMON_ITEM_HISTORY_H_
