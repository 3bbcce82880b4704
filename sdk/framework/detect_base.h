#ifndef SDK_FRAMEWORK_DETECT_BASE_H_
#define SDK_FRAMEWORK_DETECT_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace cv {
class Mat;
}

namespace vqailib {

class VQDetectCommonItemParams;

// Root of every network unit: the shapes of the network's first input and
// first output, set-up from two model files, and a per-item Forward.
class DetectBase {
public:
    virtual ~DetectBase();

    // Loads the network description and weights at the two paths onto the
    // named device (see SetupKRNNetworkConfig); cache_path is handed to the
    // engine. 0 on success.
    virtual int Init(const std::string& proto_path, const std::string& model_path, const std::string& device,
                     const std::string& cache_path) = 0;

    // The item form on each of the first `count` items (all when count < 1),
    // in order; stops at and returns the first non-zero code, else 0. A count
    // beyond the list is cut to it; a null or empty list returns 0.
    virtual int Forward(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items, int count);

    // Writes the unit's result into item.
    virtual int Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) = 0;

    // Batch, channels, height, width of the first input (output); a shape of
    // fewer dims is right-aligned with leading ones. Zeros until a network is
    // set up.
    int32_t input_shape_[4] = {0, 0, 0, 0};
    int32_t output_shape_[4] = {0, 0, 0, 0};
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_DETECT_BASE_H_
