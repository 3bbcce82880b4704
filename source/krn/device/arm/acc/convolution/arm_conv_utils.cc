/*
 * Holds the helpers that the convolution and deconvolution classes share: reading the geometry,
 * deriving an inner layer's record, checking or widening weights and allocating zeroed scratch.
 * Failures come back as a Status and are logged where they are found. Results go out through
 * pointers that are set only on success, except that the widening helper first empties its owner.
 */
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"

#include <climits>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// A missing list entry falls back to its neutral value, 1 for kernel, stride and dilation and 0
// for pads. A group count of zero or less is read as 1, which keeps the divisions defined. Block
// counts round up, so 6 channels per group need (6 + 3) / 4 = 2 blocks.
ArmConvShape ArmConvShape::Of(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                              const std::vector<Blob*>& outputs) {
    ArmConvShape s;
    s.ic = inputs.empty() ? 1 : ArmConvDim(inputs[0], 1);
    s.oc = outputs.empty() ? 1 : ArmConvDim(outputs[0], 1);
    s.group = param->group > 0 ? param->group : 1;
    s.icg = s.ic / s.group;
    s.ocg = s.oc / s.group;
    s.icg4 = (s.icg + 3) / 4;
    s.ocg4 = (s.ocg + 3) / 4;
    auto at = [](const std::vector<int>& v, size_t i, int fallback) { return v.size() > i ? v[i] : fallback; };
    s.kw = at(param->kernels, 0, 1);
    s.kh = at(param->kernels, 1, 1);
    s.sw = at(param->strides, 0, 1);
    s.sh = at(param->strides, 1, 1);
    s.dw = at(param->dilations, 0, 1);
    s.dh = at(param->dilations, 1, 1);
    s.pl = at(param->pads, 0, 0);
    s.pr = at(param->pads, 1, 0);
    s.pt = at(param->pads, 2, 0);
    s.pb = at(param->pads, 3, 0);
    return s;
}

long ArmConvDim(Blob* blob, size_t index) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    return index < dims.size() ? dims[index] : 1;
}

Status ArmConvParamNil() {
    LOGE("Error: param is nil\n");
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

Status ArmConvDeriveRecord(LayerParam* layer, std::shared_ptr<ConvLayerParam>* derived,
                           const std::function<void(ConvLayerParam&)>& adapt) {
    auto* conv_param = dynamic_cast<ConvLayerParam*>(layer);
    if (!conv_param) {
        return ArmConvParamNil();
    }
    if (!*derived) {
        *derived = std::make_shared<ConvLayerParam>();
    }
    **derived = *conv_param;
    // The copy has just been reset to the layer's values, so adapt may use relative changes such
    // as a division without them piling up over repeated calls.
    adapt(**derived);
    return Status();
}

// On success *filter points into the resource's own buffer, so it is valid only while that buffer
// lives.
Status ArmConvFloatFilter(ConvLayerResource* resource, int64_t count, const float** filter) {
    const RawBuffer& buffer = resource->filter_handle;
    if (buffer.GetDataType() != DATA_TYPE_FLOAT) {
        LOGE("Error: DataType %d not support\n", static_cast<int>(buffer.GetDataType()));
        return Status(KRNERR_MODEL_ERR, "conv_res DataType is not supported");
    }
    // A negative count is refused explicitly because it would pass the size comparison. The
    // division rounds down, so a trailing partial float does not count.
    if (count < 0 || buffer.GetBytesSize() / static_cast<int64_t>(sizeof(float)) < count) {
        LOGE("Error: ConvLayerResource does not fit the layer\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerResource does not fit the layer");
    }
    *filter = buffer.data<float>();
    return Status();
}

Status ArmConvWidenHalfResource(LayerType type, LayerResource** resource, std::shared_ptr<LayerResource>* converted) {
    converted->reset();
    auto* conv_resource = dynamic_cast<ConvLayerResource*>(*resource);
    if (!conv_resource || (conv_resource->filter_handle.GetDataType() != DATA_TYPE_HALF &&
                           conv_resource->bias_handle.GetDataType() != DATA_TYPE_HALF)) {
        return Status();
    }
    LayerResource* made = nullptr;
    RETURN_ON_NEQ(ConvertHalfResource(type, *resource, &made), KRN_OK);
    // The shared pointer takes ownership of the new copy, while *resource is only a plain pointer
    // to it; the caller must keep *converted for as long as it uses *resource.
    converted->reset(made);
    *resource = made;
    return Status();
}

Status ArmConvZeroBuffer(int64_t floats, RawBuffer* buffer) {
    // The size is computed in 64 bits and compared with INT_MAX before the cast to int. 536870912
    // floats would need 2147483712 bytes and are refused, where the cast alone could not hold the
    // value. Zero floats still give the 64 spare bytes.
    const int64_t bytes = floats * static_cast<int64_t>(sizeof(float)) + 64;
    if (floats >= 0 && bytes <= INT_MAX) {
        RawBuffer made(static_cast<int>(bytes), 64);
        if (made.data<char>()) {
            made.SetDataType(DATA_TYPE_FLOAT);
            *buffer = made;
            return Status();
        }
    }
    LOGE("arm conv buffer allocation failed\n");
    return Status(KRNERR_INST_ERR, "arm conv buffer allocation failed");
}

}  // namespace krni
