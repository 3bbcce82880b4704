/*
 * Computes each output value of a grouped 2-D transposed convolution by gathering the inputs that
 * reach it. Init swaps the layer resource for a float version and hands that to the base class, so
 * the weights and bias read later are floats whatever the blob type. Forward picks the element
 * type, and Exec does the arithmetic in float for both types. Exec first asks ContributingTaps for
 * one table per axis. Its inner loops then walk only valid kernel and input pairs and need no
 * bounds tests.
 */
#include "krn/device/cpu/acc/cpu_deconv_layer_acc.h"

#include <utility>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// (tap, input index) pairs that reach output index `o` along one axis, the
// largest tap first: o + pad - tap * dilation must be a non-negative multiple
// of the stride whose quotient lies inside the input.
std::vector<std::vector<std::pair<int, int>>> ContributingTaps(int out, int in, int kernel, int stride,
                                                               int dilation, int pad) {
    // With in 2, kernel 3, stride 2, dilation 1 and pad 0, out is 5. For o = 2, tap 2 gives v = 0
    // and input 0, tap 1 gives v = 1, which the stride does not divide, and tap 0 gives v = 2 and
    // input 1. The list is {(2,0), (0,1)}. An output that no tap reaches keeps an empty list.
    std::vector<std::vector<std::pair<int, int>>> taps(out);
    for (int o = 0; o < out; ++o) {
        const long z = static_cast<long>(o) + pad;
        for (int k = kernel - 1; k >= 0; --k) {
            const long v = z - static_cast<long>(k) * dilation;
            // The sign is tested first because a negative multiple of the stride also has
            // remainder zero and would yield a negative input index.
            if (v >= 0 && v % stride == 0 && v / stride < in) taps[o].emplace_back(k, static_cast<int>(v / stride));
        }
    }
    return taps;
}

}  // namespace

CpuDeconvLayerAcc::~CpuDeconvLayerAcc() = default;

Status CpuDeconvLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The conversion has to come before the base Init, which is given the raw pointer of the
    // converted resource. The member keeps that resource alive for as long as the layer may read
    // it.
    RETURN_ON_NEQ(ConvertToFloatResource(LAYER_DECONVOLUTION, resource, &float_resource_), KRN_OK);
    RETURN_ON_NEQ(CpuLayerAcc::Init(context, param, float_resource_.get(), inputs, outputs), KRN_OK);
    if (outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8) {
        LOGE("CpuDeconvLayerAcc dont support DATA_TYPE_INT8\n");
        return Status(KRNERR_PARAM_ERR, "CpuDeconvLayerAcc dont support DATA_TYPE_INT8");
    }
    return Status();
}

Status CpuDeconvLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // An int8 output is refused by Init with its own message.
    if (!outputs.empty() && outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8) {
        return Status();
    }
    return CheckConvShapes(dynamic_cast<ConvLayerParam*>(param_), dynamic_cast<ConvLayerResource*>(resource_), inputs,
                           outputs, 2, true);
}

Status CpuDeconvLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8) {
        LOGE("Error: CpuDeconvLayerAcc layer acc dont support datatype: %d\n", DATA_TYPE_INT8);
        return Status(KRNERR_MODEL_ERR, "Error: CpuDeconvLayerAcc layer acc dont support datatype");
    }
    // Exec has a single element type for reading and writing, so a mixed pair of types has to be
    // refused before the dispatch.
    if (outputs[0]->GetBlobDesc().data_type != data_type) {
        return Status(KRNERR_LAYER_ERR, "data type not support in deconv");
    }
    if (data_type == DATA_TYPE_FLOAT) {
        return Exec<float>(inputs, outputs);
    }
    if (data_type == DATA_TYPE_BFP16) {
        return Exec<bfp16_struct>(inputs, outputs);
    }
    return Status(KRNERR_LAYER_ERR, "data type not support in deconv");
}

// Pairs the two axis tables so that every (row tap, column tap) combination is one product, summed
// over the input channels of the group. The output is written in place, element by element, and is
// never read back, so its earlier contents do not matter.
template <typename T>
Status CpuDeconvLayerAcc::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param    = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return Status(KRNERR_MODEL_ERR, "Error: DeconvLayerParam or DeconvLayerResource is empty");
    }
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const int batch = out_dims[0], oc = out_dims[1], oh_count = out_dims[2], ow_count = out_dims[3];
    const int ic = in_dims[1], ih_count = in_dims[2], iw_count = in_dims[3];
    const int group = param->group, oc_group = oc / group, ic_group = ic / group;
    // Index 0 of kernels, strides and dilations is the width and index 1 the height. The leading
    // pads sit at 0 for the width and 2 for the height, so the two axes must not be swapped when
    // these lines change.
    const int kw = param->kernels[0], kh = param->kernels[1];
    const auto rows = ContributingTaps(oh_count, ih_count, kh, param->strides[1], param->dilations[1], param->pads[2]);
    const auto cols = ContributingTaps(ow_count, iw_count, kw, param->strides[0], param->dilations[0], param->pads[0]);
    const float* bias = param->has_bias != 0 ? resource->bias_handle.data<float>() : nullptr;
    const float* w    = resource->filter_handle.data<float>();
    const T* x        = BlobData<T>(inputs[0]);
    T* y              = BlobData<T>(outputs[0]);
    const long in_plane = static_cast<long>(ih_count) * iw_count;

    for (int n = 0; n < batch; ++n) {
        for (int g = 0; g < group; ++g) {
            for (int o = 0; o < oc_group; ++o) {
                const int c = g * oc_group + o;
                T* out      = y + (static_cast<long>(n) * oc + c) * oh_count * ow_count;
                for (int oh = 0; oh < oh_count; ++oh) {
                    for (int ow = 0; ow < ow_count; ++ow) {
                        // The bias is indexed by the output channel counted over all groups, and
                        // each sum starts from it, so an element with no contributing taps still
                        // gets bias and activation.
                        float sum = bias ? bias[c] : 0.0f;
                        for (int i = 0; i < ic_group; ++i) {
                            const int channel = g * ic_group + i;
                            const T* in       = x + (static_cast<long>(n) * ic + channel) * in_plane;
                            // The input channel counts over all groups, the output channel only
                            // within its own. With ic 4, oc 6 and group 2, g = 1, i = 0 and o = 2
                            // give channel 2 and kernel block 2 * 3 + 2 = 8.
                            const float* wk   = w + (static_cast<long>(channel) * oc_group + o) * kh * kw;
                            for (const auto& row : rows[oh]) {
                                for (const auto& col : cols[ow]) {
                                    sum += static_cast<float>(in[static_cast<long>(row.second) * iw_count + col.second]) *
                                           wk[row.first * kw + col.first];
                                }
                            }
                        }
                        // The sum stays in float until the activation has run, so a bfloat16
                        // output is narrowed once per element and not at every addition.
                        out[static_cast<long>(oh) * ow_count + ow] = static_cast<T>(ConvActivation(sum, param->activation_type));
                    }
                }
            }
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuDeconvLayerAcc, LAYER_DECONVOLUTION);

}  // namespace krni
