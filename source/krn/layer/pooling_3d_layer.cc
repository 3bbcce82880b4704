/*
 * Works out the output size of 3-D pooling and the pads that produce it. The shape step refreshes
 * the layer's own record, checks it with the blobs, fills in the kernels, then picks a rule by
 * pad_type: -1 keeps the given begin pads and derives the end ones, while 0 and 1 compute both.
 * The record lists axes width first but blob dims run N, C, D, H, W, so the order is reversed on
 * reading and again on writing. Output dims are set only after the chosen rule has succeeded.
 */
#include "krn/layer/pooling_3d_layer.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

namespace {

const char kGlobalPooling3d[] = "Error: Pooling3DLayer, maybe it is the case for global pooling";
constexpr int kPool3dAxes = 3;

}  // namespace

Pooling3DLayer::Pooling3DLayer() : BaseLayer(LAYER_POOLING_3D) {
    derives_param_ = true;
}

Pooling3DLayer::~Pooling3DLayer() = default;

Status Pooling3DLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<PoolingLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    RETURN_ON_NEQ(
        CheckPoolingInput(*param, input_blobs_, output_blobs_, kPool3dAxes, "Pooling3DLayer", layer_name_, ignore_error),
        KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    FillPoolingKernels(*param, input_dims, kPool3dAxes);
    std::vector<int>& pads = param->pads;
    const bool round_up = param->ceil_mode == 1;

    // Axis i: 0 width, 1 height, 2 depth.
    int64_t in[kPool3dAxes];
    // 64-bit, so the products below can be formed first and range-checked by FitsInt before they
    // are narrowed to int.
    int64_t kernel[kPool3dAxes];
    int64_t stride[kPool3dAxes];
    int64_t out[kPool3dAxes];
    for (int i = 0; i < kPool3dAxes; ++i) {
        in[i] = input_dims[1 + kPool3dAxes - i];
        kernel[i] = param->kernels[i];
        stride[i] = param->strides[i];
    }

    if (param->pad_type == -1) {
        int64_t pad_end[kPool3dAxes];
        bool clamped = false;
        for (int i = 0; i < kPool3dAxes; ++i) {
            const int64_t pad_begin = pads[2 * i];
            // The begin pad counts for both ends; the given end pad is not read. Size 7, kernel 3,
            // stride 2, pad 1 gives 6 / 2 + 1 = 4 windows, which need an end pad of 3 * 2 + 3 - 7
            // - 1 = 1.
            out[i] = RoundQuotient(in[i] - kernel[i] + 2 * pad_begin, stride[i], round_up) + 1;
            pad_end[i] = (out[i] - 1) * stride[i] + kernel[i] - in[i] - pad_begin;
            if (!FitsInt({out[i], pad_end[i]})) {
                return RefuseNamingLayer("Pooling3DLayer", layer_name_, kSizeOutOfRange, ignore_error);
            }
            if (pad_end[i] < 0) {
                pad_end[i] = 0;
                clamped = true;
            }
        }
        // Raising an end pad to 0 adds room, so the window count must be shown not to change. Axes
        // that were not raised pass by construction: their numerator is exactly (out - 1) *
        // stride.
        if (clamped) {
            for (int i = 0; i < kPool3dAxes; ++i) {
                const int64_t check =
                    RoundQuotient(in[i] - kernel[i] + pads[2 * i] + pad_end[i], stride[i], round_up) + 1;
                if (check != out[i]) {
                    return RefuseShape(kGlobalPooling3d, ignore_error);
                }
            }
        }
        // Stored only now, so a refusal above leaves the record's end pads as they were.
        for (int i = 0; i < kPool3dAxes; ++i) {
            pads[2 * i + 1] = static_cast<int>(pad_end[i]);
        }
    } else if (param->pad_type == 0 || param->pad_type == 1) {
        int64_t along[kPool3dAxes];
        for (int i = 0; i < kPool3dAxes; ++i) {
            // Valid padding rounds up whatever ceil_mode says.
            out[i] = param->pad_type == 0 ? RoundQuotient(in[i], stride[i], round_up)
                                          : RoundQuotient(in[i] - kernel[i] + 1, stride[i], true);
            along[i] = (out[i] - 1) * stride[i] + kernel[i] - in[i];
            if (!FitsInt({out[i], along[i]})) {
                return RefuseNamingLayer("Pooling3DLayer", layer_name_, kSizeOutOfRange, ignore_error);
            }
        }
        // Half in front, as 2-D pooling places it; neither half is clamped.
        for (int i = 0; i < kPool3dAxes; ++i) {
            // Division truncates toward zero, so the end takes the odd unit: 3 splits into 1 and
            // 2, -1 into 0 and -1.
            pads[2 * i] = static_cast<int>(along[i] / 2);
            pads[2 * i + 1] = static_cast<int>(along[i] - along[i] / 2);
        }
    } else {
        return RefuseShape(kGlobalPooling3d, ignore_error);
    }

    SetEveryOutputDims(output_blobs_, {input_dims[0], input_dims[1], static_cast<int>(out[2]), static_cast<int>(out[1]),
                                       static_cast<int>(out[0])});
    return Status();
}

REGISTER_LAYER(Pooling3DLayer, LAYER_POOLING_3D);

}  // namespace krni
