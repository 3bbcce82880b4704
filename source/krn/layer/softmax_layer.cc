#include "krn/layer/softmax_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

namespace {

// The record's axis; null without a softmax or log-softmax record.
const int* AxisOf(LayerParam* param) {
    if (const auto* softmax = dynamic_cast<SoftmaxLayerParam*>(param)) {
        return &softmax->axis;
    }
    if (const auto* log_softmax = dynamic_cast<LogSoftmaxLayerParam*>(param)) {
        return &log_softmax->axis;
    }
    return nullptr;
}

}  // namespace

SoftmaxFamilyLayer::~SoftmaxFamilyLayer() = default;

Status SoftmaxFamilyLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(SameShapeLayer::InferOutputShape(ignore_error), KRN_OK);
    const int* axis = AxisOf(param_);
    if (!axis) {
        return Status();
    }
    // An axis past the rank would wrap onto another dim (the batch, after an
    // ncnn InnerProduct) on one device and be refused on another.
    const int rank = static_cast<int>(input_blobs_[0]->GetBlobDesc().dims.size());
    if (*axis >= -rank && *axis < rank) {
        return Status();
    }
    const std::string reason =
        "axis " + std::to_string(*axis) + " names no dim of a rank-" + std::to_string(rank) + " input";
    return RefuseNamingLayer(type_ == LAYER_LOGSOFTMAX ? "LogSoftmaxLayer" : "SoftmaxLayer", layer_name_,
                              reason.c_str(), ignore_error);
}

DEFINE_LAYER_KIND(SoftmaxLayer, LAYER_SOFTMAX);

}  // namespace krni
