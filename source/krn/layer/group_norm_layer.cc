/*
 * Validates a group normalisation after the base shape step has run. The channel count, dim 1 of
 * input 0, is the reference for the later checks: the group count must divide it, and the scale
 * and bias lengths are compared with it. A layer without a GroupNormLayerParam returns success
 * before these checks.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/group_norm_layer_param.h"
#include "krn/layer/channel_weights_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/same_shape_layer.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

GroupNormLayer::GroupNormLayer() : SameShapeLayer(LAYER_GROUP_NORM) {}

GroupNormLayer::~GroupNormLayer() = default;

Status GroupNormLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(SameShapeLayer::InferOutputShape(ignore_error), KRN_OK);
    const auto* param = dynamic_cast<const GroupNormLayerParam*>(param_);
    if (!param) {
        return Status();
    }
    RETURN_ON_NEQ(CheckSpatialInput(input_blobs_, output_blobs_, 2, "GroupNormLayer", layer_name_, ignore_error),
                  KRN_OK);
    const int channels = input_blobs_[0]->GetBlobDesc().dims[1];
    // The group < 1 test comes first, which keeps zero out of the modulo. With 32 channels, group
    // 8 passes and group 5 is refused, as it leaves 2.
    if (param->group < 1 || channels % param->group != 0) {
        const std::string reason =
            "group " + std::to_string(param->group) + " does not divide " + std::to_string(channels) + " channels";
        return RefuseNamingLayer("GroupNormLayer", layer_name_, reason.c_str(), ignore_error);
    }
    if (input_blobs_.size() < 2) {
        return RefuseNamingLayer("GroupNormLayer", layer_name_, "no scale input", ignore_error);
    }
    // The values the inputs hold; a bias input may be left empty.
    const auto count_of = [this](size_t i) {
        // Clamped to INT_MAX while still 64-bit, so a huge product cannot wrap to a plausible
        // length in the cast; an absent input counts as 0.
        return i < input_blobs_.size()
                   ? static_cast<int>(
                         std::min<int64_t>(DimsVectorUtils::CheckedCount(input_blobs_[i]->GetBlobDesc().dims), INT_MAX))
                   : 0;
    };
    const int biases = count_of(2);
    // An absent or empty bias is paired with an expected 0, while a bias of 16 values for 32
    // channels is paired with 32.
    return CheckChannelWeightLists("GroupNormLayer", layer_name_, channels,
                                   {{"scale", count_of(1), channels}, {"bias", biases, biases == 0 ? 0 : channels}},
                                   ignore_error);
}

REGISTER_LAYER(GroupNormLayer, LAYER_GROUP_NORM);

}  // namespace krni
