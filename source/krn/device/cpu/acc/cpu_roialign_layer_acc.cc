/*
 * Pools each region of a feature map into a fixed grid of bins by bilinear sampling. Forward first
 * checks the dims, the region values and the image indices of all regions, since later code
 * indexes memory with them. For each region it then builds one table of sample positions and
 * weights through MakeEntry, and applies that table to every channel of the region's image. The
 * table is filled and read in the same order of bins and samples, so the two loop nests have to
 * change together.
 */
#include "krn/device/cpu/acc/cpu_roialign_layer_acc.h"

#include <algorithm>
#include <cmath>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/roi_align_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

namespace {

// Four corner positions and weights of one bilinear sample.
struct SampleEntry {
    // Offsets within one channel's height x width plane, so the same entry serves all channels.
    int64_t position[4];
    float weight[4];
};

// Bounds the memory of one region's table; the table is reused from region to region, so the limit
// does not apply to their sum.
constexpr int64_t kMaxSampleEntries = int64_t(1) << 24;

// On a 4 x 4 map, y = 1.25 and x = 2.5 give positions 6, 7, 10, 11 with weights 0.375, 0.375,
// 0.125, 0.125. The caller must have made sure that height and width are at least 1.
SampleEntry MakeEntry(float y, float x, int height, int width) {
    SampleEntry e{};
    // A sample more than one pixel outside gets four zero weights at position 0, which is still a
    // valid place to read.
    if (y < -1.0f || y > height || x < -1.0f || x > width) {
        return e;
    }
    y = std::max(y, 0.0f);
    x = std::max(x, 0.0f);
    int y_low = static_cast<int>(y), x_low = static_cast<int>(x), y_high, x_high;
    // On the last row both rows are the same and y is pulled back to it, so the low row takes all
    // the weight and nothing past the map is read. Height 4 and y = 3.6 give row 3 twice.
    if (y_low >= height - 1) {
        y_low = y_high = height - 1;
        y              = static_cast<float>(y_low);
    } else {
        y_high = y_low + 1;
    }
    if (x_low >= width - 1) {
        x_low = x_high = width - 1;
        x              = static_cast<float>(x_low);
    } else {
        x_high = x_low + 1;
    }
    const float ly = y - y_low, lx = x - x_low, hy = 1.0f - ly, hx = 1.0f - lx;
    e.position[0] = int64_t(y_low) * width + x_low;
    e.position[1] = int64_t(y_low) * width + x_high;
    e.position[2] = int64_t(y_high) * width + x_low;
    e.position[3] = int64_t(y_high) * width + x_high;
    e.weight[0]   = hy * hx;
    e.weight[1]   = hy * lx;
    e.weight[2]   = ly * hx;
    e.weight[3]   = ly * lx;
    return e;
}

// The image index of ROI n, whatever integer or float type input 2 holds.
int64_t BatchIndex(Blob* blob, int64_t n) {
    switch (blob->GetBlobDesc().data_type) {
        case DATA_TYPE_INT64:
            return BlobData<int64_t>(blob)[n];
        case DATA_TYPE_FLOAT: {
            const float v = BlobData<float>(blob)[n];
            // The cast drops the fraction, so 2.9 means image 2. Values that are not finite or too
            // large become -1, which the range check in Forward refuses; casting them would be
            // undefined.
            return std::isfinite(v) && std::fabs(v) < 1e9f ? static_cast<int64_t>(v) : -1;
        }
        default:
            return BlobData<int>(blob)[n];
    }
}

}  // namespace

Status CpuRoiAlignLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<RoiAlignLayerParam*>(param_);
    if (!param) {
        LOGE("Error: RoiAlignLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: RoiAlignLayerParam is nil");
    }
    if (inputs.size() < 3 || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "RoiAlign layer's inputs size must >= 3");
    }
    const DimsVector& x_dims   = inputs[0]->GetBlobDesc().dims;
    const DimsVector& roi_dims = inputs[1]->GetBlobDesc().dims;
    const int ph = param->output_height, pw = param->output_width;
    // A region row may be longer than 4 values; only the first four are used, and the row length
    // serves as the stride.
    if (x_dims.size() != 4 || roi_dims.size() != 2 || roi_dims[1] < 4 || ElementCount(inputs[0]) < 0 ||
        inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || inputs[1]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || ph < 1 || pw < 1 ||
        ElementCount(inputs[2]) < roi_dims[0] || ElementBytes(inputs[2]) == 0 ||
        ElementCount(outputs[0]) != int64_t(roi_dims[0]) * x_dims[1] * ph * pw) {
        return RefuseParam("Error: RoiAlign inputs and output do not fit");
    }
    const int batch = x_dims[0], channels = x_dims[1], height = x_dims[2], width = x_dims[3];
    if (height < 1 || width < 1) {
        return RefuseParam("Error: RoiAlign inputs and output do not fit");
    }
    const int64_t rois = roi_dims[0], stride = roi_dims[1];
    const float* roi   = BlobData<float>(inputs[1]);
    // All regions are checked before the first one is sampled, so a bad last row cannot leave the
    // output half written.
    for (int64_t n = 0; n < rois; ++n) {
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(roi[n * stride + k])) return RefuseParam("Error: RoiAlign ROI is not finite");
        }
        const int64_t b = BatchIndex(inputs[2], n);
        if (b < 0 || b >= batch) return RefuseParam("Error: RoiAlign batch index is outside the batch");
    }
    if (rois == 0 || channels == 0) {
        return Status();
    }
    const float* x   = BlobData<float>(inputs[0]);
    float* out       = BlobData<float>(outputs[0]);
    const float scale = param->spatial_scale;
    std::vector<SampleEntry> table;
    for (int64_t n = 0; n < rois; ++n) {
        const float* r    = roi + n * stride;
        const float x1    = r[0] * scale, y1 = r[1] * scale, x2 = r[2] * scale, y2 = r[3] * scale;
        // A region narrower or lower than one pixel, or with its corners swapped, is widened to 1
        // from its first corner.
        const float roi_w = std::max(x2 - x1, 1.0f), roi_h = std::max(y2 - y1, 1.0f);
        const float bin_h = roi_h / ph, bin_w = roi_w / pw;
        // A huge region would ask for a huge grid: past the map's extent the
        // extra samples only repeat the border.
        int64_t gh = param->sampling_ratio, gw = param->sampling_ratio;
        if (param->sampling_ratio < 1) {
            // The cap at 2e9 comes before the cast, because a float beyond the integer's range has
            // no defined conversion. A bin 2.3 high gets 3 samples, or fewer on a map with fewer
            // rows.
            gh = std::min<int64_t>(static_cast<int64_t>(std::min(std::ceil(bin_h), 2e9f)), height);
            gw = std::min<int64_t>(static_cast<int64_t>(std::min(std::ceil(bin_w), 2e9f)), width);
        }
        // Each factor is checked before the product can overflow.
        if (gh > kMaxSampleEntries || gw > kMaxSampleEntries || int64_t(ph) * pw > kMaxSampleEntries ||
            int64_t(ph) * pw * gh > kMaxSampleEntries || int64_t(ph) * pw * gh * gw > kMaxSampleEntries) {
            return RefuseParam("Error: RoiAlign sample grid is too large");
        }
        table.clear();
        for (int i = 0; i < ph; ++i)
            for (int j = 0; j < pw; ++j)
                for (int64_t iy = 0; iy < gh; ++iy)
                    for (int64_t ix = 0; ix < gw; ++ix) {
                        // Samples sit in the middle of equal parts of the bin. With y1 = 2, bin_h
                        // = 3 and gh = 2, bin i = 1 is sampled at 5.75 and 7.25.
                        const float y = y1 + i * bin_h + (iy + 0.5f) * bin_h / gh;
                        const float xx = x1 + j * bin_w + (ix + 0.5f) * bin_w / gw;
                        table.push_back(MakeEntry(y, xx, height, width));
                    }
        const int64_t b     = BatchIndex(inputs[2], n);
        const int64_t count = gh * gw;
        for (int c = 0; c < channels; ++c) {
            const float* plane = x + (b * channels + c) * int64_t(height) * width;
            // Each channel starts the table again; `e` then runs on through all bins without being
            // reset.
            const SampleEntry* e = table.data();
            for (int i = 0; i < ph; ++i) {
                for (int j = 0; j < pw; ++j) {
                    float result = 0.0f;
                    for (int64_t s = 0; s < count; ++s, ++e) {
                        const float v0 = e->weight[0] * plane[e->position[0]], v1 = e->weight[1] * plane[e->position[1]];
                        const float v2 = e->weight[2] * plane[e->position[2]], v3 = e->weight[3] * plane[e->position[3]];
                        if (param->mode == 1) {
                            result += v0 + v1 + v2 + v3;
                        } else {
                            // The maximum is taken over the weighted corners, not over
                            // interpolated samples.
                            const float v = std::max(std::max(v0, v1), std::max(v2, v3));
                            // The first sample replaces the starting 0, which would otherwise win
                            // over a bin of negative values.
                            result        = s == 0 ? v : std::max(result, v);
                        }
                    }
                    // The divisor counts all samples, so those outside the map pull the average
                    // toward 0.
                    if (param->mode == 1) result /= static_cast<float>(count);
                    out[((n * channels + c) * ph + i) * pw + j] = result;
                }
            }
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuRoiAlignLayerAcc, LAYER_ROIALIGN);

}  // namespace krni
