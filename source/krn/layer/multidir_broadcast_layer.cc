#include "krn/layer/multidir_broadcast_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// The shape of a constant stored without dims, from its element count against
// input dims `input` (first rule that holds); empty when no rule holds. Rules
// only read dimensions the input has.
DimsVector ShapeOfBareConstant(const DimsVector& input, int count) {
    const int rank = static_cast<int>(input.size());
    DimsVector shape(rank, 1);
    if (count == 1) {
        return shape;
    }
    if (rank < 2) {
        return count == DimsVectorUtils::Count(input) ? input : DimsVector();
    }
    if (count == input[1]) {
        shape[1] = count;
    } else if (count == DimsVectorUtils::Count(input, 1)) {
        for (int i = 1; i < rank; ++i) {
            shape[i] = input[i];
        }
    } else if (rank >= 4 && count == input[3]) {
        shape[3] = count;
    } else if (count == DimsVectorUtils::Count(input, 2)) {
        for (int i = 2; i < rank; ++i) {
            shape[i] = input[i];
        }
    } else {
        return DimsVector();
    }
    return shape;
}

}  // namespace

MultidirBroadcastLayer::MultidirBroadcastLayer(LayerType type) : ElementwiseLayer(type) {}

MultidirBroadcastLayer::~MultidirBroadcastLayer() = default;

Status MultidirBroadcastLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = dynamic_cast<MultidirBroadcastLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    if (dynamic_cast<EltwiseLayerResource*>(resource_)) {
        return InferWithConstant(ignore_error);
    }

    // A single input is both operands.
    const DimsVector dims_a = input_blobs_[0]->GetBlobDesc().dims;
    const DimsVector dims_b = input_blobs_.size() > 1 && input_blobs_[1] ? input_blobs_[1]->GetBlobDesc().dims : dims_a;
    RETURN_ON_NEQ(BroadcastInputsToOutput(input_blobs_, output_blobs_, layer_name_, ignore_error), KRN_OK);
    const DimsVector output_dims = output_blobs_[0]->GetBlobDesc().dims;
    param->input0_broadcast_type = OperandBroadcastType(output_dims, dims_a);
    param->input1_broadcast_type = OperandBroadcastType(output_dims, dims_b);
    return Status();
}

DataType MultidirBroadcastLayer::RecordOperandType() const {
    return dynamic_cast<EltwiseLayerResource*>(resource_) ? DATA_TYPE_FLOAT : DATA_TYPE_AUTO;
}

Status MultidirBroadcastLayer::InferWithConstant(bool ignore_error) {
    auto* param = static_cast<MultidirBroadcastLayerParam*>(param_);
    auto* resource = static_cast<EltwiseLayerResource*>(resource_);
    // The stored constant is one operand and input 0 the other: another input
    // would be a third operand, which each device read its own way (the CPU
    // device left it out, the packed device took it for the constant).
    if (input_blobs_.size() != 1) {
        const std::string reason = "a binary layer with a stored constant reads one input, not " +
                                   std::to_string(input_blobs_.size());
        return RefuseNamingLayer("MultidirBroadcastLayer", layer_name_, reason.c_str(), ignore_error);
    }
    if (param->weight_input_index != 0 && param->weight_input_index != 1) {
        if (!ignore_error) {
            LOGE("Error: unsupported weight_input_index\n");
        }
        return Status(KRNERR_LAYER_ERR, "Error: unsupported weight_input_index");
    }

    DimsVector dims_a = input_blobs_[0]->GetBlobDesc().dims;
    DimsVector dims_w = resource->constant.GetBufferDims();
    const int count = resource->constant.GetDataCount();
    if (dims_a.empty() && dims_w.empty()) {
        // A scalar against a constant stored without dims: as at every rank
        // its count decides, not the shape a graph rewrite gave it (an ncnn
        // MemoryData's dims, which the writers do not keep). One value is a
        // scalar too, read as one (ConstantDims: no dims); more have no place.
        if (count != 1) {
            const std::string message = "Error: unsupported broadcast type (name: " + layer_name_ +
                                        "): " + std::to_string(count) + " constant values against a scalar";
            if (!ignore_error) {
                LOGE("%s\n", message.c_str());
            }
            return Status(KRNERR_LAYER_ERR, message);
        }
        param->constant_dims.clear();
        output_blobs_[0]->GetBlobDesc().dims = dims_a;
        return Status();
    }
    if (dims_w.empty()) {
        dims_w = ShapeOfBareConstant(dims_a, count);
        if (dims_w.empty()) {
            if (!ignore_error) {
                LOGE("Error: unsupported broadcast type\n");
            }
            return Status(KRNERR_LAYER_ERR, "Error: unsupported broadcast type");
        }
    } else if (DimsVectorUtils::Count(dims_w) != count) {
        // The kernels read as many values as the dims promise.
        if (!ignore_error) {
            LOGE("Error: constant element count does not match its dims (name: %s)\n", layer_name_.c_str());
        }
        return Status(KRNERR_MODEL_ERR, "Error: constant element count does not match its dims");
    }
    param->constant_dims = dims_w;

    DimsVector output_dims = dims_a;
    if (!BroadcastInto(output_dims, dims_w)) {
        return RefuseBroadcast(layer_name_, ignore_error);
    }
    output_blobs_[0]->GetBlobDesc().dims = output_dims;

    const int type_a = OperandBroadcastType(output_dims, dims_a);
    const int type_w = OperandBroadcastType(output_dims, dims_w);
    param->input0_broadcast_type = param->weight_input_index == 0 ? type_w : type_a;
    param->input1_broadcast_type = param->weight_input_index == 0 ? type_a : type_w;
    return Status();
}

}  // namespace krni
