#ifndef SDK_DETECTORS_FACE_STATIC_FEATURE_H_
#define SDK_DETECTORS_FACE_STATIC_FEATURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/framework/classify_mat.h"

namespace vqailib {

// Static-feature network unit: from one aligned face crop a two-way label
// (output "581", two scores) and an age (output "output", age / 100).
class FaceStaticFeature : public ClassifyMat {
public:
    // labels: index 0 and 1 are the two classes; their count is the most
    // outputs the network may have.
    FaceStaticFeature(unsigned long label_count, const std::vector<std::string>& labels);
    ~FaceStaticFeature() override;

    // crop: continuous 8-bit four-channel pixels of exactly the network's
    // input size. Writes classifyConfidence (the larger score), classifyName
    // (label 0 when p0 > p1, else label 1) and index (the age in whole
    // years). -32 with "[feature] face static feature Classify model init
    // failed" before Init; -101 for a null item or a crop of another size or
    // type; -401 with a "[feature] ..." line when the pass fails, gives more
    // outputs than labels, or lacks "581" (two values) or "output".
    int Forward(const cv::Mat& crop, VQDetectCommonItemParams* item) override;
    using ClassifyMat::Forward;

    // The label at index when 0 <= index < min(max_classify_count_, labels)
    // (labels when max_classify_count_ is 0), else "".
    const std::string& GetClassifyNameWithIndex(int index) override;

private:
    uint64_t max_classify_count_;
    std::string default_name_;
    std::vector<std::string> feature_labels_;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_FACE_STATIC_FEATURE_H_
