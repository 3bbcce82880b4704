/*
 * Samples an image bilinearly at the points of a grid, with zeros outside the image. DoForward
 * checks shapes and types, brings a packed grid item into plain order, and asks SampleTaps once
 * per point for four offsets and weights. The same taps then serve all channels of that point,
 * either four lanes at a time for a blocked image or one value at a time for a plain one.
 */
#include "krn/device/arm/acc/arm_grid_sample_layer_acc.h"

#include <cmath>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/layer/grid_sample_rule.h"

namespace krni {

namespace {

// The four taps of one sample point: element offsets into a plane (-1 for a
// tap outside) and their weights, in the order (y0, x0), (y0, x1), (y1, x0),
// (y1, x1).
struct GridTaps {
    // Offsets count positions in a plane, not floats: a blocked image multiplies them by 4 to
    // reach the lane group.
    long offset[4];
    float weight[4];
};

GridTaps SampleTaps(float sx, float sy, long h, long w) {
    GridTaps t;
    // Maps [-1, 1] onto pixel coordinates whose whole numbers are pixel centres. With w = 4, sx =
    // -1 gives -0.5, 0 gives 1.5 and 1 gives 3.5.
    const float ix = static_cast<float>(static_cast<double>((sx + 1) * static_cast<float>(w)) * 0.5 - 0.5);
    const float iy = static_cast<float>(static_cast<double>((sy + 1) * static_cast<float>(h)) * 0.5 - 0.5);
    // A point a pixel or more outside, or not a number, reaches no tap;
    // testing first keeps the floors within long.
    if (!(ix > -1.0f && ix < static_cast<float>(w) && iy > -1.0f && iy < static_cast<float>(h))) {
        for (int k = 0; k < 4; ++k) {
            t.offset[k] = -1;
            t.weight[k] = 0.0f;
        }
        return t;
    }
    const long x0 = static_cast<long>(std::floor(ix)), y0 = static_cast<long>(std::floor(iy));
    const long x1 = x0 + 1, y1 = y0 + 1;
    const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    // Each weight is the product of the distances to the opposite column and row, so the four add
    // up to 1 apart from rounding. For ix = 1.5 and iy = 0.25 they are 0.375, 0.375, 0.125 and
    // 0.125.
    t.weight[0] = (fx1 - ix) * (fy1 - iy);
    t.weight[1] = (ix - fx0) * (fy1 - iy);
    t.weight[2] = (fx1 - ix) * (iy - fy0);
    t.weight[3] = (ix - fx0) * (iy - fy0);
    const long ys[4] = {y0, y0, y1, y1};
    const long xs[4] = {x0, x1, x0, x1};
    for (int k = 0; k < 4; ++k) {
        // A point near the edge can have taps on both sides of it. At ix = -0.5, x0 = -1 is
        // dropped and x1 = 0 keeps its weight of 0.5; the weights are not scaled up again, so the
        // image fades to 0 at its border.
        const bool inside = xs[k] >= 0 && xs[k] < w && ys[k] >= 0 && ys[k] < h;
        t.offset[k] = inside ? ys[k] * w + xs[k] : -1;
    }
    return t;
}

}  // namespace

ArmGridSampleLayerAcc::~ArmGridSampleLayerAcc() = default;

Status ArmGridSampleLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GridSampleLayerParam*>(param_);
    if (!param || inputs.size() < 2 || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& grid_dims = inputs[1]->GetBlobDesc().dims;
    // The layer's shape step refuses such a record or input first.
    const std::string refusal = GridSampleRefusal(*param, in, grid_dims);
    if (!refusal.empty()) {
        LOGE("Error: ARM GridSample: %s\n", refusal.c_str());
        return Status(KRNERR_MODEL_ERR, "ARM GridSample: " + refusal);
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT || inputs[1]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("Error: Arm layer acc don't support datatype: %d\n", static_cast<int>(data_type));
        return Status(KRNERR_MODEL_ERR, "Error: Arm layer acc don't support datatype\n");
    }
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    // The output keeps the image's batch and channels and takes its height and width from the
    // grid; the loops below index by these extents without further checks.
    if (out.size() != 4 || out[0] != in[0] || out[1] != in[1] || grid_dims[1] != out[2] || grid_dims[2] != out[3]) {
        LOGE("Error: grid sample inputs do not fit the output\n");
        return Status(KRNERR_PARAM_ERR, "Error: grid sample inputs do not fit the output");
    }
    const long batch = in[0], channels = in[1], h = in[2], w = in[3], oh = out[2], ow = out[3];
    const long points = oh * ow;
    // An output without elements is a success with nothing written.
    if (batch * channels * points <= 0) {
        return Status();
    }
    const bool packed = inputs[0]->GetBlobDesc().data_format != DATA_FORMAT_NCHW;
    const bool grid_packed = inputs[1]->GetBlobDesc().data_format == DATA_FORMAT_NC4HW4;
    float* unpacked_grid = nullptr;
    if (grid_packed) {
        void* work = nullptr;
        // Room for one batch item's grid, two floats a point; the loop overwrites it for each
        // item.
        RETURN_ON_NEQ(ArmAccWorkspace(context_, points * 2 * sizeof(float), 0, &work), KRN_OK);
        unpacked_grid = static_cast<float*>(work);
    }
    const float* image = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    const float* grid_data = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[1]->GetHandle()));
    float* output = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const long blocks = (channels + 3) / 4;
    const long plane = h * w;
    for (long n = 0; n < batch; ++n) {
        const float* grid = grid_data + n * points * 2;
        if (grid_packed) {
            // oh channels of ow * 2 values each.
            UnpackC4<float, float>(unpacked_grid, grid_data + n * ((oh + 3) / 4 * 4) * ow * 2, ow * 2, oh);
            grid = unpacked_grid;
        }
        for (long p = 0; p < points; ++p) {
            const GridTaps t = SampleTaps(grid[p * 2], grid[p * 2 + 1], h, w);
            if (packed) {
                for (long b = 0; b < blocks; ++b) {
                    // Item n, block b starts after n * blocks + b whole planes of four lanes.
                    // Lanes beyond the last channel are sampled like the others, which saves a
                    // special case for the last block.
                    const float* src = image + (n * blocks + b) * plane * 4;
                    Float4 sum(0.0f);
                    for (int k = 0; k < 4; ++k) {
                        if (t.offset[k] >= 0) sum += Float4::load(src + t.offset[k] * 4) * Float4(t.weight[k]);
                    }
                    Float4::save(output + ((n * blocks + b) * points + p) * 4, sum);
                }
            } else {
                for (long c = 0; c < channels; ++c) {
                    const float* src = image + (n * channels + c) * plane;
                    float sum = 0.0f;
                    for (int k = 0; k < 4; ++k) {
                        if (t.offset[k] >= 0) sum += src[t.offset[k]] * t.weight[k];
                    }
                    output[(n * channels + c) * points + p] = sum;
                }
            }
        }
    }
    return Status();
}

bool ArmGridSampleLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmGridSampleLayerAcc, LAYER_GRIDSAMPLE);
REGISTER_ARM_LAYOUT(LAYER_GRIDSAMPLE, DATA_FORMAT_NCHW);
REGISTER_ARM_LAYOUT(LAYER_GRIDSAMPLE, DATA_FORMAT_NC4HW4);

}  // namespace krni
