/*
 * Resizes the height and width of blobs packed in groups of four channels, for float and int8
 * data. The forward pass checks the shapes, copies when nothing has to change, and otherwise picks
 * a path by resize mode. Each path first builds one table per axis, giving the source positions
 * and, for the interpolating modes, the weights of every output row and column, and then runs
 * loops that only look these up. For int8 output the scale ratios are worked out before that,
 * because they decide whether a plain copy or the integer bilinear path may be used. Int8 bicubic
 * is widened to float planes and goes through the float loops.
 */
#include "krn/device/arm/acc/arm_upsample_layer_acc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/arm_upsample_kernels.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

namespace {

// blocks is the channel count divided by four and rounded up, so 5 channels give 2 blocks. The i
// fields are input extents and the o fields output extents.
struct UpsampleExtents {
    int batch, blocks, ih, iw, oh, ow;
};

// rows needs oh entries and cols ow entries, each a valid source index, since nothing is clamped
// here. With iw = 10, rows[y] = 2 and cols[x] = 3, the pixel is read from group 23, which starts
// at float 92.
void NearestFloat(const float* src, float* dst, const UpsampleExtents& e, const int* rows, const int* cols) {
    for (long plane = 0; plane < static_cast<long>(e.batch) * e.blocks; ++plane) {
        // plane is a long and comes first in the product, so the whole offset is computed in long
        // and does not overflow int on large blobs.
        const float* s = src + plane * e.ih * e.iw * 4;
        float* d = dst + plane * e.oh * e.ow * 4;
        for (int y = 0; y < e.oh; ++y) {
            for (int x = 0; x < e.ow; ++x) {
                Float4::save(d + (y * e.ow + x) * 4, Float4::load(s + (rows[y] * e.iw + cols[x]) * 4));
            }
        }
    }
}

// Blends four source pixels per output pixel, first along the two rows and then between them. f is
// the weight of tap m1 and 1 - f that of m0, so f = 0.25 gives 0.75 * m0 + 0.25 * m1.
void BilinearFloat(const float* src, float* dst, const UpsampleExtents& e, const UpsampleLinearTap* rows,
                   const UpsampleLinearTap* cols) {
    for (long plane = 0; plane < static_cast<long>(e.batch) * e.blocks; ++plane) {
        const float* s = src + plane * e.ih * e.iw * 4;
        float* d = dst + plane * e.oh * e.ow * 4;
        for (int y = 0; y < e.oh; ++y) {
            // The row pointers and row weights depend on y alone, so they are set up once outside
            // the column loop.
            const float* r0 = s + rows[y].m0 * e.iw * 4;
            const float* r1 = s + rows[y].m1 * e.iw * 4;
            const Float4 fy(rows[y].f), gy(1.0f - rows[y].f);
            for (int x = 0; x < e.ow; ++x) {
                const Float4 fx(cols[x].f), gx(1.0f - cols[x].f);
                // Tap positions count pixels; the factor 4 turns them into float offsets, as one
                // pixel holds four lanes.
                const int c0 = cols[x].m0 * 4, c1 = cols[x].m1 * 4;
                const Float4 top = Float4::load(r0 + c0) * gx + Float4::load(r0 + c1) * fx;
                const Float4 bottom = Float4::load(r1 + c0) * gx + Float4::load(r1 + c1) * fx;
                Float4::save(d + (y * e.ow + x) * 4, top * gy + bottom * fy);
            }
        }
    }
}

// Four clamped taps and their cubic weights (A = -0.75) along one axis.
struct UpsampleCubicTap {
    int m[4];
    float w[4];
};

// Fills d entries for an axis of s source positions. Without corner alignment pixel centres are
// mapped: at a ratio of 0.5, output 0 lands on 0.5 * 0.5 - 0.5 = -0.25, so m = -1, x = 0.75 and
// the taps -2, -1, 0, 1 are clamped to 0, 0, 0, 1 when s is at least 2.
void UpsampleCubicTaps(int s, int d, bool align_corners, UpsampleCubicTap* taps) {
    const float ratio = UpsampleRatio(s, d, align_corners);
    for (int i = 0; i < d; ++i) {
        const float v = align_corners ? static_cast<float>(i) * ratio
                                      : static_cast<float>((i + 0.5f) * ratio - 0.5f);
        // floor is needed because v can be negative: a plain cast would turn -0.25 into 0 and
        // leave a negative fraction, outside the range [0, 1) the weights expect.
        const float fm = std::floor(v);
        const float x = v - fm;
        const int m = static_cast<int>(fm);
        for (int k = 0; k < 4; ++k) {
            // Clamping repeats the border pixel and keeps every index inside the source, so the
            // loops that use the taps need no bounds checks. Several taps of one entry may then
            // name the same position.
            taps[i].m[k] = std::min(std::max(m - 1 + k, 0), s - 1);
        }
        float* w = taps[i].w;
        // The outer polynomial is taken at distance x + 1, the inner one at x and 1 - x. The last
        // weight is the remainder, which makes the four add up to 1 so that flat areas keep their
        // value. For x = 0.5 the weights are -0.09375, 0.59375, 0.59375 and -0.09375.
        w[0] = ((-0.75f * (x + 1) + 3.75f) * (x + 1) - 6.0f) * (x + 1) + 3.0f;
        w[1] = (1.25f * x - 2.25f) * x * x + 1.0f;
        w[2] = (1.25f * (1 - x) - 2.25f) * (1 - x) * (1 - x) + 1.0f;
        w[3] = 1.0f - w[0] - w[1] - w[2];
    }
}

// Horizontally interpolated source rows are kept in four buffers of ow
// pixels and reused while the output rows need them.
void BicubicFloat(const float* src, float* dst, const UpsampleExtents& e, const UpsampleCubicTap* rows, const UpsampleCubicTap* cols,
                  float* cache) {
    for (long plane = 0; plane < static_cast<long>(e.batch) * e.blocks; ++plane) {
        const float* s = src + plane * e.ih * e.iw * 4;
        float* d = dst + plane * e.oh * e.ow * 4;
        // Source row held by each buffer. -1 never matches because taps are clamped to 0 or more.
        // The list restarts for every plane, since the same row number in the next plane means
        // different pixels.
        int cached[4] = {-1, -1, -1, -1};
        for (int y = 0; y < e.oh; ++y) {
            const float* line[4];
            for (int k = 0; k < 4; ++k) {
                const int sy = rows[y].m[k];
                int slot = -1;
                for (int j = 0; j < 4; ++j) {
                    // Clamped taps that repeat a row find the buffer filled for the earlier tap,
                    // so a row is never held twice.
                    if (cached[j] == sy) slot = j;
                }
                if (slot < 0) {
                    // Reuse a buffer no tap of this row needs.
                    for (int j = 0; j < 4 && slot < 0; ++j) {
                        bool needed = false;
                        for (int t = 0; t < 4; ++t) needed = needed || cached[j] == rows[y].m[t];
                        if (!needed) slot = j;
                    }
                    // A free buffer was always found: row sy is in none of them, so the other taps
                    // of this output row can occupy at most three of the four. Going from taps 0,
                    // 1, 2, 3 to 1, 2, 3, 4, only row 4 is computed, and it overwrites the buffer
                    // of row 0.
                    float* out = cache + slot * e.ow * 4;
                    const float* r = s + sy * e.iw * 4;
                    for (int x = 0; x < e.ow; ++x) {
                        const UpsampleCubicTap& c = cols[x];
                        Float4 v = Float4::load(r + c.m[0] * 4) * Float4(c.w[0]);
                        for (int t = 1; t < 4; ++t) v += Float4::load(r + c.m[t] * 4) * Float4(c.w[t]);
                        Float4::save(out + x * 4, v);
                    }
                    cached[slot] = sy;
                }
                // line is in tap order while the buffers are in whatever order they were refilled,
                // so the vertical weights must be applied through line and not by buffer number.
                line[k] = cache + slot * e.ow * 4;
            }
            const UpsampleCubicTap& r = rows[y];
            // Vertical pass: the four rows already have the output width, so each output pixel
            // needs only four loads at the same x.
            for (int x = 0; x < e.ow; ++x) {
                Float4 v = Float4::load(line[0] + x * 4) * Float4(r.w[0]);
                for (int t = 1; t < 4; ++t) v += Float4::load(line[t] + x * 4) * Float4(r.w[t]);
                Float4::save(d + (y * e.ow + x) * 4, v);
            }
        }
    }
}

// Int8 bicubic as the CPU device computes it: the bytes times their
// channel's input scale, the float interpolation, each value divided by its
// channel's output scale and rounded (a scale of 0 gives 0). The taps' 16
// weights leave no integer path exact.
Status BicubicInt8(ArmContext* context, Blob* input, Blob* output, const UpsampleExtents& e,
                   const UpsampleCubicTap* rows, const UpsampleCubicTap* cols, float* cache) {
    // The scale lists are indexed below without further checks. This relies on
    // UpdateRequantFactors having accepted their counts earlier in the same forward pass.
    const int channels = output->GetBlobDesc().dims[1];
    int in_count = 0, out_count = 0;
    const float* in_scale = ArmInt8Scales(input, &in_count);
    const float* out_scale = ArmInt8Scales(output, &out_count);
    const long in_plane = static_cast<long>(e.ih) * e.iw, out_plane = static_cast<long>(e.oh) * e.ow;
    // Channels rounded up to whole groups of four, which is also the number of bytes per int8
    // pixel: 5 channels take 8.
    const long slots = static_cast<long>(e.blocks) * 4;
    void* wide_in = nullptr;
    void* wide_out = nullptr;
    // Workspace entries 3 and 4 are used because rows, cols and cache still live in 0 to 2 and are
    // read by the interpolation below. Both planes cover the whole batch, as BicubicFloat walks
    // all of it in one call.
    RETURN_ON_NEQ(ArmAccWorkspace(context, static_cast<size_t>(e.batch * slots * in_plane) * sizeof(float), 3, &wide_in), KRN_OK);
    RETURN_ON_NEQ(ArmAccWorkspace(context, static_cast<size_t>(e.batch * slots * out_plane) * sizeof(float), 4, &wide_out), KRN_OK);
    float* x = static_cast<float*>(wide_in);
    float* y = static_cast<float*>(wide_out);
    // NHWC4 bytes into NC4HW4 floats, the pad lanes 0.
    const auto* bytes = reinterpret_cast<const int8_t*>(GetBlobHandlePtr(input->GetHandle()));
    for (long n = 0; n < e.batch; ++n) {
        for (long c = 0; c < slots; ++c) {
            // The channel test comes first because a scale list may hold exactly one entry per
            // real channel, with nothing for the pad lanes.
            const float scale = c < channels ? in_scale[in_count == 1 ? 0 : c] : 0.0f;
            // Channel c goes to block c / 4, lane c % 4, so channel 5 is lane 1 of block 1. In the
            // byte blob the same channel is byte c of every pixel, one pixel being slots bytes.
            float* to = x + ((n * e.blocks + c / 4) * in_plane) * 4 + c % 4;
            const int8_t* from = bytes + n * in_plane * slots + c;
            for (long p = 0; p < in_plane; ++p) {
                to[p * 4] = c < channels ? static_cast<float>(from[p * slots]) * scale : 0.0f;
            }
        }
    }
    BicubicFloat(x, y, e, rows, cols, cache);
    auto* out = reinterpret_cast<int8_t*>(GetBlobHandlePtr(output->GetHandle()));
    for (long n = 0; n < e.batch; ++n) {
        for (long c = 0; c < slots; ++c) {
            // A scale of 0 for the pad lanes makes the loop below write 0 there, and it also
            // avoids a division by zero.
            const float scale = c < channels ? out_scale[out_count == 1 ? 0 : c] : 0.0f;
            const float* from = y + ((n * e.blocks + c / 4) * out_plane) * 4 + c % 4;
            int8_t* to = out + n * out_plane * slots + c;
            for (long p = 0; p < out_plane; ++p) {
                to[p * slots] = scale == 0.0f ? 0 : float2int8(from[p * 4] / scale);
            }
        }
    }
    return Status();
}

}  // namespace

ArmUpsampleLayerAcc::~ArmUpsampleLayerAcc() = default;


bool ArmUpsampleLayerAcc::UseNaiveConstantBlobs() {
    return true;
}

// Fills requant_factors and sets requant_needed for this pair of blobs. DoForward has to call it
// before it tests for the plain copy, because equal extents with different scales still need the
// data rewritten.
Status ArmUpsampleLayerAcc::UpdateRequantFactors(Blob* input, Blob* output, int channels) {
    int in_count = 0, out_count = 0;
    const float* in_scale = ArmInt8Scales(input, &in_count);
    const float* out_scale = ArmInt8Scales(output, &out_count);
    // Either one scale shared by all channels or at least one per channel; a shorter list would be
    // read past its end in the loop below.
    const bool in_ok = in_count == 1 || (in_count >= channels && in_count > 0);
    const bool out_ok = out_count == 1 || (out_count >= channels && out_count > 0);
    if (!in_ok || !out_ok) {
        LOGE("Error: upsample int8 scales %d and %d for %d channels\n", in_count, out_count, channels);
        return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
    }
    const int slots = (channels + 3) / 4 * 4;
    // The buffer only grows, so a later pass with fewer channels reuses it and overwrites just the
    // first slots entries.
    if (requant_factors.GetBytesSize() < slots * static_cast<int>(sizeof(float))) {
        requant_factors = RawBuffer(slots * static_cast<int>(sizeof(float)));
    }
    float* factor = requant_factors.data<float>();
    requant_needed = false;
    for (int c = 0; c < slots; ++c) {
        if (c >= channels) {
            // The pad lanes skip the test at the end of the loop; their factor of 0 would
            // otherwise always count as a scale difference.
            factor[c] = 0.0f;
            continue;
        }
        const float si = in_scale[in_count == 1 ? 0 : c];
        const float so = out_scale[out_count == 1 ? 0 : c];
        // An output scale that is zero, negative or below the smallest normal float gives a factor
        // of 0 instead of a huge or infinite one. Such a channel then also turns requantisation
        // on.
        factor[c] = so >= FLT_MIN ? si / so : 0.0f;
        // Scales 0.05 and 0.04 give 1.25 and need rescaling; 0.1 and 0.1005 give about 0.995,
        // within 1/128 of 1, and count as equal. One channel beyond the limit is enough to switch
        // the whole blob over.
        requant_needed = requant_needed || std::fabs(factor[c] - 1.0f) > 0.0078125f;
    }
    return Status();
}

Status ArmUpsampleLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<UpsampleLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    if (in.size() != 4 || out.size() != 4 || in[0] != out[0] || in[1] != out[1]) {
        return Status(KRNERR_PARAM_ERR, "Error: upsample input and output dims differ");
    }
    const UpsampleExtents e{out[0], (out[1] + 3) / 4, in[2], in[3], out[2], out[3]};
    // An empty output is a success with nothing to do. This has to come before the input check,
    // which would report an error for an empty input.
    if (static_cast<long>(e.batch) * e.blocks * e.oh * e.ow <= 0) {
        return Status();
    }
    if (e.ih <= 0 || e.iw <= 0) {
        return Status(KRNERR_PARAM_ERR, "Error: upsample input and output dims differ");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    // Cleared here because a float pass does not call UpdateRequantFactors and would otherwise see
    // the flag left by an earlier int8 pass.
    requant_needed = false;
    if (data_type == DATA_TYPE_INT8) {
        RETURN_ON_NEQ(UpdateRequantFactors(inputs[0], outputs[0], out[1]), KRN_OK);
    }
    const char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    // Taken before the mode is looked at, so equal extents succeed with any mode. The size counts
    // padded channels, which makes it the same for both layouts.
    if (e.oh == e.ih && e.ow == e.iw && !requant_needed) {
        const size_t bytes = static_cast<size_t>(e.batch) * e.blocks * 4 * e.ih * e.iw *
                             DataTypeUtils::GetBytesSize(data_type);
        // Source and destination may be the same buffer, and memcpy must not be given overlapping
        // ranges.
        if (src != dst) {
            std::memcpy(dst, src, bytes);
        }
        return Status();
    }
    const int mode = param->mode;
    const bool align = AlignsCorners(*param);
    if (mode != 1 && mode != 2 && mode != 3) {
        LOGE("Error: Upsample dont support resize mode\n");
        return Status(KRNERR_MODEL_ERR, "Error: Upsample dont support resize mode");
    }
    const bool is_float = data_type == DATA_TYPE_FLOAT && inputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT;
    const bool is_int8 = data_type == DATA_TYPE_INT8 && inputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8;
    const int pixel_bytes = e.blocks * 4;
    const float* factors = requant_needed ? requant_factors.data<float>() : nullptr;
    void* row_table = nullptr;
    void* col_table = nullptr;
    if (mode == 1) {
        if (!is_float && !is_int8) {
            return Status(KRNERR_LAYER_ERR, "Error: Not supported data type for upsample nearest");
        }
        // The two tables are alive at the same time, so each needs its own workspace entry.
        RETURN_ON_NEQ(ArmAccWorkspace(context_, e.oh * sizeof(int), 0, &row_table), KRN_OK);
        RETURN_ON_NEQ(ArmAccWorkspace(context_, e.ow * sizeof(int), 1, &col_table), KRN_OK);
        int* rows = static_cast<int*>(row_table);
        int* cols = static_cast<int*>(col_table);
        UpsampleNearestIndices(e.ih, e.oh, rows);
        UpsampleNearestIndices(e.iw, e.ow, cols);
        if (is_float) {
            NearestFloat(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), e, rows, cols);
            return Status();
        }
        // The int8 kernel handles one batch item per call, so both pointers are moved on by whole
        // items of pixel_bytes per pixel.
        for (int n = 0; n < e.batch; ++n) {
            UpsampleNearestInt8(reinterpret_cast<const int8_t*>(src) + static_cast<long>(n) * e.ih * e.iw * pixel_bytes,
                                reinterpret_cast<int8_t*>(dst) + static_cast<long>(n) * e.oh * e.ow * pixel_bytes,
                                e.ih, e.iw, e.oh, e.ow, pixel_bytes, rows, cols, factors);
        }
        return Status();
    }
    if (mode == 3) {
        if (!is_float && !is_int8) {
            return Status(KRNERR_LAYER_ERR, "Error: Not supported data type for upsample cubic");
        }
        void* cache = nullptr;
        RETURN_ON_NEQ(ArmAccWorkspace(context_, e.oh * sizeof(UpsampleCubicTap), 0, &row_table), KRN_OK);
        RETURN_ON_NEQ(ArmAccWorkspace(context_, e.ow * sizeof(UpsampleCubicTap), 1, &col_table), KRN_OK);
        // Room for four rows of ow pixels with four floats each, the buffers BicubicFloat rotates
        // through.
        RETURN_ON_NEQ(ArmAccWorkspace(context_, 4 * e.ow * 4 * sizeof(float), 2, &cache), KRN_OK);
        UpsampleCubicTaps(e.ih, e.oh, align, static_cast<UpsampleCubicTap*>(row_table));
        UpsampleCubicTaps(e.iw, e.ow, align, static_cast<UpsampleCubicTap*>(col_table));
        const auto* rows = static_cast<UpsampleCubicTap*>(row_table);
        const auto* cols = static_cast<UpsampleCubicTap*>(col_table);
        if (is_float) {
            BicubicFloat(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), e, rows, cols,
                         static_cast<float*>(cache));
            return Status();
        }
        return BicubicInt8(context_, inputs[0], outputs[0], e, rows, cols, static_cast<float*>(cache));
    }
    if (!is_float && !is_int8) {
        return Status(KRNERR_LAYER_ERR, "Error: Not supported data type for upsample bilinear");
    }
    // Only for at most four channels whose scales count as equal, since this path is given no
    // rescaling factors.
    if (is_int8 && !requant_needed && e.blocks == 1) {
        // Four-byte pixels: integer row cache.
        const long table_bytes = (e.oh + e.ow) * (sizeof(int) + 2 * sizeof(int16_t));
        void* cache = nullptr;
        RETURN_ON_NEQ(ArmAccWorkspace(context_, table_bytes, 0, &row_table), KRN_OK);
        RETURN_ON_NEQ(ArmAccWorkspace(context_, 2 * e.ow * 4 * sizeof(int16_t), 2, &cache), KRN_OK);
        int* row_m = static_cast<int*>(row_table);
        int* col_m = row_m + e.oh;
        int16_t* row_w = reinterpret_cast<int16_t*>(col_m + e.ow);
        int16_t* col_w = row_w + 2 * e.oh;
        UpsampleFixedTaps(e.ih, e.oh, align, row_m, row_w);
        UpsampleFixedTaps(e.iw, e.ow, align, col_m, col_w);
        // The kernel wants column positions as byte offsets, and a pixel is four bytes here. Row
        // positions stay plain indices.
        for (int x = 0; x < e.ow; ++x) col_m[x] *= 4;
        // The initialisers follow the field order, column before row. The compiler would not
        // notice a swap, because the pointers have the same types.
        UpsampleBilinearKernelParm parm{col_m, row_m, col_w, row_w, reinterpret_cast<const int8_t*>(src),
                                        reinterpret_cast<int8_t*>(dst), e.ih * e.iw * 4, e.iw * 4};
        int16_t* rows_a = static_cast<int16_t*>(cache);
        int16_t* rows_b = rows_a + e.ow * 4;
        for (int n = 0; n < e.batch; ++n) {
            // Reset for each batch item, as the cached rows belong to the previous item's pixels.
            int cached[2] = {-2, -2};
            int8_t* out_n = reinterpret_cast<int8_t*>(dst) + static_cast<long>(n) * e.oh * e.ow * 4;
            for (int y = 0; y < e.oh; ++y) {
                // rows_a and rows_b are passed by reference and may come back swapped, so they
                // must not be recomputed between rows. The source stays at item 0 with n selecting
                // the item, while the output pointer is already at its row.
                upsample_bilinear_one_row(parm, y, rows_a, rows_b, cached, n, e.ow, e.oh, e.ow * 4,
                                          out_n + static_cast<long>(y) * e.ow * 4, e.iw, e.ih);
            }
        }
        return Status();
    }
    // Reached by float data and by int8 data that has more than four channels or needs rescaling;
    // both share the same float tap tables.
    RETURN_ON_NEQ(ArmAccWorkspace(context_, e.oh * sizeof(UpsampleLinearTap), 0, &row_table), KRN_OK);
    RETURN_ON_NEQ(ArmAccWorkspace(context_, e.ow * sizeof(UpsampleLinearTap), 1, &col_table), KRN_OK);
    UpsampleLinearTap* rows = static_cast<UpsampleLinearTap*>(row_table);
    UpsampleLinearTap* cols = static_cast<UpsampleLinearTap*>(col_table);
    UpsampleLinearTaps(e.ih, e.oh, align, rows);
    UpsampleLinearTaps(e.iw, e.ow, align, cols);
    if (is_float) {
        BilinearFloat(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), e, rows, cols);
        return Status();
    }
    for (int n = 0; n < e.batch; ++n) {
        UpsampleBilinearInt8(reinterpret_cast<const int8_t*>(src) + static_cast<long>(n) * e.ih * e.iw * pixel_bytes,
                             reinterpret_cast<int8_t*>(dst) + static_cast<long>(n) * e.oh * e.ow * pixel_bytes, e.ih,
                             e.iw, e.oh, e.ow, pixel_bytes, rows, cols, factors);
    }
    return Status();
}

bool ArmUpsampleLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT8;
}

REGISTER_ARM_ACC(ArmUpsampleLayerAcc, LAYER_UPSAMPLE);
// NC4HW4 is the order the float loops index. The int8 paths instead read pixels of blocks * 4
// adjacent bytes.
REGISTER_ARM_LAYOUT(LAYER_UPSAMPLE, DATA_FORMAT_NC4HW4);

}  // namespace krni
