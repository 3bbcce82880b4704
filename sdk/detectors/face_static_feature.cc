/*
 * Runs a network pass on one face crop and turns two of its outputs into a label, a confidence and
 * an age on the caller's item. Forward checks the crop against the network's input size, runs the
 * pass, then checks the output map. The item is written only after those checks have passed, so a
 * failed call leaves it as it was.
 */
#include "sdk/detectors/face_static_feature.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <opencv2/core.hpp>

#include "sdk/foundation/detect_common_item_params.h"

namespace vqailib {

namespace {

// 100 x the age output truncated toward zero; a value no int holds (NaN
// included) is clamped rather than converted.
int32_t StaticFeatureAgeYears(float output) {
    // The product in float, as the network's value is a float.
    const float years = 100.0f * output;
    // The negated comparison also catches NaN, which then gives 0; minus infinity and other values
    // too low give INT32_MIN. An output of 0.257 passes both limits and gives 25.
    if (!(years > -2147483648.0f)) {
        return years != years ? 0 : INT32_MIN;
    }
    return years < 2147483648.0f ? static_cast<int32_t>(years) : INT32_MAX;
}

}  // namespace

FaceStaticFeature::FaceStaticFeature(unsigned long label_count, const std::vector<std::string>& labels)
    : ClassifyMat(0, {}), max_classify_count_(label_count), feature_labels_(labels) {
    input_convert_param_.scale = {0.017429193f, 0.017507004f, 0.017124753f, 4.4444447f};
    input_convert_param_.bias = {-1.8044446f, -2.0357141f, -2.1179039f, -1.8247191f};
}

FaceStaticFeature::~FaceStaticFeature() = default;

int FaceStaticFeature::Forward(const cv::Mat& crop, VQDetectCommonItemParams* item) {
    if (first_input_dims_[2] <= 0 || first_input_dims_[3] <= 0) {
        std::fprintf(stderr, "[feature] face static feature Classify model init failed\n");
        return -32;
    }
    // The engine reads the pixels in place: nothing else may reach it.
    if (!item || crop.type() != CV_8UC4 || !crop.isContinuous() || crop.rows != first_input_dims_[2] ||
        crop.cols != first_input_dims_[3]) {
        return -101;
    }
    int status = 0;
    const std::map<std::string, std::vector<float>>* outputs =
        ForwardBaseMulti({{"input", static_cast<void*>(crop.data)}}, &status);
    if (status != 0 || outputs->empty()) {
        std::fprintf(stderr, "[feature] face static feature forward failed\n");
        return -401;
    }
    // This counts named outputs, not scores: with two labels, "581" and "output" just fit, and a
    // third output gives -401.
    if (outputs->size() > max_classify_count_) {
        std::fprintf(stderr, "[feature] ForwardBase result num %zu differ from max_classify_count_ %zu!\n",
                     outputs->size(), static_cast<size_t>(max_classify_count_));
        return -401;
    }
    const auto scores = outputs->find("581");
    const auto age = outputs->find("output");
    if (scores == outputs->end() || scores->second.size() < 2 || age == outputs->end() || age->second.empty()) {
        std::fprintf(stderr, "[feature] face static feature forward failed\n");
        return -401;
    }
    const float p0 = scores->second[0];
    const float p1 = scores->second[1];
    // Equal scores pick label 1, since label 0 needs a strictly larger p0.
    item->classifyConfidence = p1 > p0 ? p1 : p0;
    item->classifyName = GetClassifyNameWithIndex(p0 > p1 ? 0 : 1);
    // index carries the age here, not the number of the chosen class.
    item->index = StaticFeatureAgeYears(age->second[0]);
    return 0;
}

const std::string& FaceStaticFeature::GetClassifyNameWithIndex(int index) {
    // The smaller of the two counts bounds the lookup, so a label count above the list's size
    // cannot index past its end.
    size_t limit = feature_labels_.size();
    if (max_classify_count_ != 0 && max_classify_count_ < limit) {
        limit = static_cast<size_t>(max_classify_count_);
    }
    return index >= 0 && static_cast<size_t>(index) < limit ? feature_labels_[static_cast<size_t>(index)]
                                                             : default_name_;
}

}  // namespace vqailib
