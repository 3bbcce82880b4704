#include "sdk/framework/detect_base.h"

#include <algorithm>
#include <opencv2/core.hpp>

#include "sdk/foundation/detect_common_item_params.h"

namespace vqailib {

namespace {

// The units resize and warp on the caller's thread; OpenCV's own workers would
// only compete with the SDK's task queues.
const bool g_single_threaded_cv = [] {
    cv::setNumThreads(1);
    return true;
}();

}  // namespace

DetectBase::~DetectBase() = default;

int DetectBase::Forward(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items, int count) {
    if (!items) {
        return 0;
    }
    const size_t n = count < 1 ? items->size() : std::min(items->size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
        const int code = Forward(frame, &(*items)[i]);
        if (code != 0) {
            return code;
        }
    }
    return 0;
}

}  // namespace vqailib
