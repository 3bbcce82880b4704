/*
 * Scales and shifts float blobs on the CPU, with three of the kinds first standardising blocks of
 * elements by their own mean and variance. Each Forward casts its param or resource, checks data
 * types and weight counts, derives block sizes from the dims, then walks input and output at equal
 * offsets. Batch norm and scale share one Forward and, like instance norm, take weights from the
 * layer resource; layer and group norm read them from inputs 1 and 2. No shape or data pointer is
 * kept between runs, so Reshape has nothing to do.
 */
#include "krn/device/cpu/acc/cpu_norm_layer_acc.h"

#include <algorithm>
#include <cmath>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/group_norm_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/norm_statistics.h"

namespace krni {

namespace {

// Shared refusal of the three standardising kinds for blocks without elements, where a mean would
// divide by zero. Batch norm takes no mean and does not use it: with an empty blob its loop simply
// runs zero times.
Status BlobCountZero() {
    LOGE("Error: blob count is zero\n");
    return Status(KRNERR_INST_ERR, "Error: blob count is zero");
}

}  // namespace

// The only public constructor, so an instance registered under LAYER_BATCH_NORM_EX also hands
// LAYER_BATCH_NORM to the base class.
CpuBatchNormLayerAcc::CpuBatchNormLayerAcc() : CpuBatchNormLayerAcc(LAYER_BATCH_NORM, "CpuBatchNormLayerAcc") {}

// name_ keeps the pointer, not a copy, so the string must outlive the instance; both constructors
// that call this one pass literals. Forward uses the name in its errors, which lets the scale kind
// report under its own class name.
CpuBatchNormLayerAcc::CpuBatchNormLayerAcc(LayerType resource_type, const char* name)
    : CpuFloatWeightsLayerAcc(resource_type), name_(name) {}

CpuScaleLayerAcc::CpuScaleLayerAcc() : CpuBatchNormLayerAcc(LAYER_SCALE, "CpuScaleLayerAcc") {}

Status CpuBatchNormLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuBatchNormLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<BatchNormLayerResource*>(resource_);
    if (!resource) {
        return Status(KRNERR_MODEL_ERR, "Error: BatchNormLayerResource is nil");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType(name_, outputs);
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int channels     = dims.size() >= 2 ? dims[1] : 0;
    const int scales       = FloatCount(resource->scale_handle);
    const int biases       = FloatCount(resource->bias_handle);
    // The scale alone decides this: with one scale every element uses scale[0] and, if a bias
    // exists, bias[0].
    const bool shared      = scales == 1;
    // In shared mode channels is also passed as the available count, so the length comparison
    // holds by construction and the rank is still checked. One scale for 64 channels gets through
    // this way.
    RETURN_ON_NEQ(CheckChannelWeights(name_, dims, shared ? channels : scales, channels), KRN_OK);
    // The bias needs one value in shared mode and one per channel otherwise. Without a bias the
    // check is skipped and the null pointer below makes the loop add nothing.
    if (biases > 0) {
        RETURN_ON_NEQ(CheckChannelWeights(name_, dims, biases, shared ? 1 : channels), KRN_OK);
    }
    const int plane    = DimsVectorUtils::Count(dims, 2);
    const int count    = DimsVectorUtils::Count(dims);
    const float* scale = resource->scale_handle.data<float>();
    const float* bias  = biases > 0 ? resource->bias_handle.data<float>() : nullptr;
    const float* in    = BlobData<float>(inputs[0]);
    float* out         = BlobData<float>(outputs[0]);
    for (int i = 0; i < count; ++i) {
        // i / plane numbers the planes through all samples, and the modulo drops the sample. For
        // dims 2, 3, 4, 5 the plane is 20, so element 65 lies in plane 3, which is channel 0 of
        // sample 1.
        const int c     = shared || plane == 0 ? 0 : (i / plane) % channels;
        const float mul = in[i] * scale[c];
        out[i]          = bias ? mul + bias[c] : mul;
    }
    return Status();
}

CpuInstanceNormLayerAcc::CpuInstanceNormLayerAcc() : CpuFloatWeightsLayerAcc(LAYER_INST_BATCH_NORM) {}

Status CpuInstanceNormLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuInstanceNormLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<InstanceNormLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    auto* resource = dynamic_cast<InstanceNormLayerResource*>(resource_);
    if (!resource) {
        LOGE("Error: layer resource is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer resource is nil");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType("CpuInstanceNormLayerAcc", outputs);
    }
    // The dims come from the output although the data is read from the input; FloatInOut has
    // already required equal element counts.
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const int channels     = dims.size() >= 2 ? dims[1] : 0;
    const int scales       = FloatCount(resource->scale_handle);
    const int biases       = FloatCount(resource->bias_handle);
    // One value per channel exactly, as the layer's shape step demands: a
    // single scale is not spread over the channels.
    if (dims.size() < 2 || scales != channels || (biases > 0 && biases != channels)) {
        LOGE("Error: CpuInstanceNormLayerAcc has %d scales and %d biases for %d channels\n", scales, biases, channels);
        return Status(KRNERR_PARAM_ERR, "Error: CpuInstanceNormLayerAcc needs one scale and bias per channel");
    }
    const int plane = DimsVectorUtils::Count(dims, 2);
    if (plane == 0) {
        return BlobCountZero();
    }
    const float* scale = resource->scale_handle.data<float>();
    const float* bias  = biases > 0 ? resource->bias_handle.data<float>() : nullptr;
    // One turn per plane, sample by sample: with 3 channels, nc 4 is channel 1 of sample 1. The
    // statistics come from that plane alone, so neither samples nor channels influence each other.
    for (int nc = 0; nc < dims[0] * channels; ++nc) {
        const int c     = nc % channels;
        const float* in = BlobData<float>(inputs[0]) + nc * plane;
        float* out      = BlobData<float>(outputs[0]) + nc * plane;
        const Standardiser standard(in, plane, param->eps);
        const double b = bias ? bias[c] : 0.0;
        for (int i = 0; i < plane; ++i) out[i] = standard(in[i], scale[c], b);
    }
    return Status();
}

Status CpuLayerNormLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuLayerNormLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<LayerNormLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The size test stands before the reads of inputs 1 and 2, so a missing weight input is
    // reported as an unsupported data type instead of being indexed.
    if (!FloatInOut(inputs, outputs) || inputs.size() < 3 ||
        inputs[1]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        inputs[2]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return UnsupportedDataType("CpuLayerNormLayerAcc", outputs);
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int rank         = static_cast<int>(dims.size());
    // First normalised dim: dims 2, 3, 4 with reduce_dims_size 2 give axis 1, hence 2 outer blocks
    // of 12 elements. A reduce_dims_size equal to the rank gives axis 0, which is accepted.
    const int axis         = rank - param->reduce_dims_size;
    if (param->reduce_dims_size <= 0 || axis < 0) {
        LOGE("Error: CpuLayerNormLayerAcc reduce_dims_size %d does not fit rank %d\n", param->reduce_dims_size, rank);
        return Status(KRNERR_PARAM_ERR, "Error: CpuLayerNormLayerAcc reduce_dims_size does not fit the rank");
    }
    const int outer = DimsVectorUtils::Count(dims, 0, axis);
    const int inner = DimsVectorUtils::Count(dims, axis);
    if (outer == 0 || inner == 0) {
        return BlobCountZero();
    }
    // A weight per normalised element, at any rank: a single sample of one
    // dim is normalised as a whole.
    const int weights = std::min(DimsVectorUtils::Count(inputs[1]->GetBlobDesc().dims),
                                 DimsVectorUtils::Count(inputs[2]->GetBlobDesc().dims));
    // Taking the smaller of the two counts lets one comparison guard both lists. Longer lists
    // pass, and only their first inner values are read.
    if (weights < inner) {
        LOGE("Error: CpuLayerNormLayerAcc needs a weight per normalised element\n");
        return Status(KRNERR_PARAM_ERR, "Error: CpuLayerNormLayerAcc needs a weight per normalised element");
    }
    const float* scale = BlobData<float>(inputs[1]);
    const float* bias  = BlobData<float>(inputs[2]);
    // Each outer block has its own statistics but reuses the same weights, indexed by the position
    // within the block.
    for (int o = 0; o < outer; ++o) {
        const float* in = BlobData<float>(inputs[0]) + o * inner;
        float* out      = BlobData<float>(outputs[0]) + o * inner;
        const Standardiser standard(in, inner, param->eps);
        for (int k = 0; k < inner; ++k) out[k] = standard(in[k], scale[k], bias[k]);
    }
    return Status();
}

Status CpuGroupNormLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuGroupNormLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GroupNormLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // An empty input 2 counts as no bias, and its data type is then not examined.
    const bool has_bias = inputs.size() >= 3 && DimsVectorUtils::Count(inputs[2]->GetBlobDesc().dims) > 0;
    if (!FloatInOut(inputs, outputs) || inputs.size() < 2 || inputs[1]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        (has_bias && inputs[2]->GetBlobDesc().data_type != DATA_TYPE_FLOAT)) {
        return UnsupportedDataType("CpuGroupNormLayerAcc", outputs);
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const int channels     = dims.size() >= 2 ? dims[1] : 0;
    const int group        = param->group;
    // The walk only stays aligned with the channels when group divides C.
    if (group <= 0 || channels % group != 0) {
        LOGE("Error: CpuGroupNormLayerAcc group %d does not divide %d channels\n", group, channels);
        return Status(KRNERR_PARAM_ERR, "Error: CpuGroupNormLayerAcc group does not divide the channels");
    }
    const int scales = DimsVectorUtils::Count(inputs[1]->GetBlobDesc().dims);
    // A missing bias is counted as channels values, so the minimum below depends on the scales
    // alone.
    const int biases = has_bias ? DimsVectorUtils::Count(inputs[2]->GetBlobDesc().dims) : channels;
    RETURN_ON_NEQ(CheckChannelWeights("CpuGroupNormLayerAcc", dims, std::min(scales, biases), channels), KRN_OK);
    const int cpg   = channels / group;
    const int plane = DimsVectorUtils::Count(dims, 2);
    // Zero channels pass the divisibility test, since 0 % group is 0, and are stopped here at the
    // latest.
    if (cpg == 0 || cpg * plane == 0) {
        return BlobCountZero();
    }
    const float* scale = BlobData<float>(inputs[1]);
    const float* bias  = has_bias ? BlobData<float>(inputs[2]) : nullptr;
    for (int g = 0; g < group * dims[0]; ++g) {
        const float* in = BlobData<float>(inputs[0]) + g * cpg * plane;
        float* out      = BlobData<float>(outputs[0]) + g * cpg * plane;
        // The cpg channels of a group share one mean and variance; only scale and bias change by
        // channel in the loop below.
        const Standardiser standard(in, cpg * plane, param->eps);
        for (int k = 0; k < cpg; ++k) {
            // g runs through the groups of all samples, so the modulo finds the group within its
            // sample. With 6 channels in 2 groups cpg is 3, and g 3 with k 1 gives channel 4.
            const int ch   = cpg * (g % group) + k;
            const double b = bias ? bias[ch] : 0.0;
            for (int i = k * plane; i < (k + 1) * plane; ++i) out[i] = standard(in[i], scale[ch], b);
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuBatchNormLayerAcc, LAYER_BATCH_NORM);
// The same class serves the second batch-norm type through a creator of its own.
REGISTER_CPU_ACC(CpuBatchNormLayerAcc, LAYER_BATCH_NORM_EX);
REGISTER_CPU_ACC(CpuScaleLayerAcc, LAYER_SCALE);
REGISTER_CPU_ACC(CpuInstanceNormLayerAcc, LAYER_INST_BATCH_NORM);
REGISTER_CPU_ACC(CpuLayerNormLayerAcc, LAYER_LAYER_NORM);
REGISTER_CPU_ACC(CpuGroupNormLayerAcc, LAYER_GROUP_NORM);

}  // namespace krni
