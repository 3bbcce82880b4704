/*
 * Computes 3x3 convolutions with Winograd tiles of 2x2 or 4x4 output pixels. SelectWinograd
 * estimates the gain and picks the tile size; allocateBufferWeight transforms the filter for that
 * size and Init then chooses the matching transform functions, so these steps must agree. Exec
 * works on groups of up to twelve tiles: it transforms their input, runs one matrix product per
 * tile position and transforms the products back into pixels. Its scratch areas all come from one
 * shared workspace.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_3x3.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/device/arm/acc/compute/winograd_function.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

// Tiles transformed and multiplied together: twelve are one register tile
// of the widest panel product.
constexpr long kWinogradTileGroup = 12;

// A float layer with fewer than this many input and output channels runs
// faster as the common class's panel product: the transforms cost more than
// the products save (8->16 and 16->16 at 30x40 took 0.6x and 0.8x of
// Winograd's time, while 32->32 took 1.2x).
constexpr long kWinogradMinFloatChannels = 32;

}  // namespace

ArmConvLayer3x3::~ArmConvLayer3x3() = default;

bool ArmConvLayer3x3::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                 const std::vector<Blob*>& outputs) {
    if (!param || param->group != 1 || param->dilations.size() < 2 || param->strides.size() < 2 ||
        param->kernels.size() < 2) {
        return false;
    }
    // Both channel counts must be small for a float layer to be turned down here: 16 to 64
    // channels still goes on to the estimate.
    if (!inputs.empty() && !outputs.empty() && inputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT &&
        ArmConvDim(inputs[0], 1) < kWinogradMinFloatChannels && ArmConvDim(outputs[0], 1) < kWinogradMinFloatChannels) {
        return false;
    }
    return param->dilations[0] == 1 && param->dilations[1] == 1 && param->strides[0] == 1 &&
           param->kernels[0] == param->kernels[1] && param->strides[1] == 1 &&
           SelectWinograd(param, inputs, outputs) != 0;
}

// Returns the output tile size, 2 or 4, or 0 when Winograd is not worth it. For an 8 x 8 output
// with 32 channels on both sides the direct cost is 589824. Size 2 needs 16 tiles of 21504, a gain
// of 1.71; size 4 needs 4 tiles of 56832, a gain of 2.59, so 4 is returned.
int ArmConvLayer3x3::SelectWinograd(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                    const std::vector<Blob*>& outputs) {
    if (!param || param->extra_config.count("arm_fp32_gemm") > 0) {
        return 0;
    }
    if (param->kernels.empty() || param->kernels[0] != 3 || inputs.empty() || outputs.empty()) {
        return 0;
    }
    const long oh = ArmConvDim(outputs[0], 2), ow = ArmConvDim(outputs[0], 3);
    const float ic4 = static_cast<float>((ArmConvDim(inputs[0], 1) + 3) / 4 * 4);
    const float oc4 = static_cast<float>((ArmConvDim(outputs[0], 1) + 3) / 4 * 4);
    // The multiplications of a direct 3x3 convolution, with channels rounded up to fours because
    // the padding lanes are computed as well.
    const float base = static_cast<float>(oh) * static_cast<float>(ow) * ic4 * oc4 * 3.0f * 3.0f;
    float max_rate = 1.0f;
    int best = 2;
    for (int u = 2; u <= 4; u += 2) {
        const float s = static_cast<float>(u + 2);
        // Tiles are counted rounded up, so overhang counts against the large size. On a 2 x 2
        // output with 32 channels both sizes need one tile, and size 4 then costs more than the
        // direct way.
        const long tiles = (oh + u - 1) / u * ((ow + u - 1) / u);
        // The three terms are the products over all s * s positions, the input transform and the
        // output transform.
        const float per_tile = ic4 * s * s * oc4 + 2.0f * s * s * s * ic4 + 2.0f * s * u * u * oc4;
        const float rate = base / (static_cast<float>(tiles) * per_tile);
        // A size must beat the best gain so far by more than a tenth, so size 4 does not replace
        // size 2 for a marginal win.
        if (rate > 1.1f * max_rate) {
            best = u;
            max_rate = rate;
        }
    }
    // max_rate is still 1 when neither size gained more than a tenth.
    if (max_rate < 1.1f) {
        return 0;
    }
    // The unit2 setting changes the size only after the gain test has passed; it does not force
    // Winograd on a layer that failed it.
    return param->extra_config.count("arm_fp32_winograd_unit2") > 0 ? 2 : best;
}

Status ArmConvLayer3x3::allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ArmConvShape s;
    const float* filter = nullptr;
    RETURN_ON_NEQ(FilterToPack(inputs, outputs, &s, &filter), KRN_OK);
    // An OK status without a filter means there is nothing to pack, so the tile sizes and weights
    // stay as they are.
    if (!filter) {
        return Status();
    }
    // The transforms read 3x3 filters only.
    dst_unit_ = s.kh == 3 ? SelectWinograd(conv_param(), inputs, outputs) : 0;
    // A tile of u output pixels needs u + 3 - 1 input pixels per side: 6 for size 4, 4 for size 2.
    src_unit_ = dst_unit_ + static_cast<int>(s.kw) - 1;
    const long n2 = static_cast<long>(src_unit_) * src_unit_;
    RawBuffer buffer;
    // Zero-filled, so the lanes that round the channels up to fours carry zero weights.
    RETURN_ON_NEQ(ArmConvZeroBuffer(n2 * ((s.oc + 3) / 4 * 4) * ((s.ic + 3) / 4 * 4), &buffer), KRN_OK);
    if (dst_unit_ == 2) {
        WeightTransform4x4(filter, buffer.data<float>(), 3, static_cast<int>(s.ic), static_cast<int>(s.oc));
    } else if (dst_unit_ == 4) {
        WeightTransform6x6(filter, buffer.data<float>(), 3, static_cast<int>(s.ic), static_cast<int>(s.oc));
    } else {
        // Packing goes on after this message; Init then finds no transform pair for size 0 and
        // returns its refusal.
        LOGE("Unsupport winograd dst unit\n");
    }
    // Each tile position's matrix as the panel product reads it.
    const long ic4 = (s.ic + 3) / 4, oc4 = (s.oc + 3) / 4, panel_floats = (oc4 + 3) / 4 * 4 * ic4 * 16;
    // Output blocks are rounded up to panels of four. For 32 input and 40 output channels, ic4 is
    // 8 and oc4 rises from 10 to 12, so each position takes 12 * 8 * 16 = 1536 floats.
    RawBuffer panels;
    RETURN_ON_NEQ(ArmConvZeroBuffer(n2 * panel_floats, &panels), KRN_OK);
    for (long pos = 0; pos < n2; ++pos) {
        // The source step uses the unrounded oc4 and the destination step the rounded panel size;
        // Exec finds a position's weights with the same panel_floats, so both must change
        // together.
        PackGemmPanels(buffer.data<float>() + pos * oc4 * ic4 * 16, panels.data<float>() + pos * panel_floats, ic4,
                       oc4);
    }
    buffer_weight_ = panels;
    return Status();
}

Status ArmConvLayer3x3::Init(Context* context, LayerParam* param, LayerResource* resource,
                             const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmConvLayerCommon::Init(context, param, resource, inputs, outputs), KRN_OK);
    if (!conv_param()) {
        return Status();
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    // dst_unit_ must already be set by allocateBufferWeight at this point. A pair fits one tile
    // size and one data type, while Exec takes its element type from the input blob, so that type
    // has to stay the one seen here.
    if (data_type == DATA_TYPE_FLOAT && dst_unit_ == 4) {
        src_transform_ = SrcTransformInOne6x6Float;
        dst_transform_ = DstTransformInOne6x4Float;
    } else if (data_type == DATA_TYPE_FLOAT && dst_unit_ == 2) {
        src_transform_ = SrcTransformInOne4x4Float;
        dst_transform_ = DstTransformInOne4x2Float;
    } else if (data_type == DATA_TYPE_BFP16 && dst_unit_ == 4) {
        src_transform_ = SrcTransformInOne6x6BFP16;
        dst_transform_ = DstTransformInOne6x4BFP16;
    } else if (data_type == DATA_TYPE_BFP16 && dst_unit_ == 2) {
        src_transform_ = SrcTransformInOne4x4BFP16;
        dst_transform_ = DstTransformInOne4x2BFP16;
    } else {
        return ArmDataTypeRefused("Winograd convolution", data_type);
    }
    return Status();
}

Status ArmConvLayer3x3::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return ArmConvByDataType(inputs[0],
                             [&](auto* type) { return Exec<std::remove_pointer_t<decltype(type)>>(inputs, outputs); });
}

template <typename T>
Status ArmConvLayer3x3::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long batch = ArmConvDim(outputs[0], 0);
    const long ih = kernel_param_->input_height, iw = kernel_param_->input_width;
    const long oh = kernel_param_->output_height, ow = kernel_param_->output_width;
    const long ic_r4 = kernel_param_->input_channel_r4, oc_r4 = kernel_param_->output_channel_r4;
    const long n = src_unit_, u = dst_unit_, n2 = n * n;
    // Stops a layer without a tile size before the divisions by u below.
    if (u <= 0) {
        return Status(KRNERR_INST_ERR, "ARM Winograd convolution has no tile size");
    }
    // Partial tiles at the right and bottom count as whole ones: 30 x 40 pixels with u 4 give 8
    // rows of 10 tiles.
    const long wt = (ow + u - 1) / u, ht = (oh + u - 1) / u, tiles = wt * ht;
    const long group = kWinogradTileGroup;
    const long ic4 = ic_r4 / 4, oc4 = oc_r4 / 4, panel_floats = (oc4 + 3) / 4 * 4 * ic4 * 16;
    // The transformed source (position, input block, tile, lane), the
    // products (output block, position, tile, lane) and one tile.
    const size_t floats = group * n2 * (oc_r4 + ic_r4) + 8 * n2;
    // The 8 * n2 floats cover the transformed tile and the scratch tile, four lanes for each of n2
    // positions in both.
    void* workspace = nullptr;
    RETURN_ON_NEQ(SharedWorkspace(ic4 * sizeof(long) + 4 * floats + 64, &workspace), KRN_OK);
    // The workspace is cut up in a fixed order: block offsets, transformed source, products, one
    // transformed tile, then the scratch tile in the layer's own data type. A change to one area
    // must also be made in the size above.
    long* rows = static_cast<long*>(workspace);
    float* packed = reinterpret_cast<float*>(rows + ic4);
    float* products = packed + group * n2 * ic_r4;
    float* tile = products + group * n2 * oc_r4;
    T* scratch = reinterpret_cast<T*>(tile + 4 * n2);
    if (!src_transform_ || !dst_transform_) {
        return Status(KRNERR_INST_ERR, "ARM Winograd convolution has no transforms");
    }

    const T* input = ArmConvData<T>(inputs[0]);
    T* output = ArmConvData<T>(outputs[0]);
    const float* weights = buffer_weight_.data<float>();
    // Float outputs take bias and ReLU/ReLU6 in the output transform;
    // bfloat16 ones keep the post pass, which rounds the sum as it always did.
    constexpr bool fused = std::is_same<T, float>::value;
    const float* bias = fused ? buffer_bias_.data<float>() : nullptr;
    const int act = fused && (param->activation_type == 1 || param->activation_type == 2) ? param->activation_type : 0;
    for (long b = 0; b < batch; ++b) {
        const T* in = input + b * ic_r4 * ih * iw;
        T* out = output + b * oc_r4 * oh * ow;
        for (long t0 = 0; t0 < tiles; t0 += group) {
            // The last group may be short: 80 tiles make six groups of 12 and one of 8. The
            // strides below use count and not group, so a short group is still densely packed.
            const long count = std::min(group, tiles - t0);
            // Input transform: interior tiles straight from the input, border
            // tiles through the zero-filled scratch tile; each transformed
            // tile is spread over the positions' source rows.
            for (long cb = 0; cb < ic4; ++cb) {
                const T* in_c = in + cb * 4 * ih * iw;
                for (long h = 0; h < count; ++h) {
                    const long t = t0 + h;
                    // The tile's corner in the input. Corners lie u apart while tiles are n wide,
                    // so neighbours overlap by two pixels. With 10 tiles per row, u 4 and pad 1,
                    // tile 11 starts at row 3, column 3, and tile 0 at -1, -1.
                    const long y0 = (t / wt) * u - s.pt, x0 = (t % wt) * u - s.pl;
                    const long ys = std::max<long>(0, -y0), ye = std::min(y0 + n, ih) - y0;
                    // The part of the tile that lies inside the input, relative to its corner; xc
                    // is a width, not an end. With x0 -1, n 6 and iw 40, xs is 1 and xc is 5.
                    const long xs = std::max<long>(0, -x0), xc = std::min(x0 + n, iw) - x0 - xs;
                    if (ye - ys == n && xc == n) {
                        src_transform_(in_c + (y0 * iw + x0) * 4, tile, 4, static_cast<int>(4 * iw));
                    } else {
                        ArmConvZero(scratch, 4 * n2);
                        // A tile that starts beyond the right edge has no columns to copy, and a
                        // negative xc would turn into a huge memcpy size. A tile with no rows
                        // simply skips the loop.
                        if (xc > 0) {
                            for (long y = ys; y < ye; ++y) {
                                std::memcpy(scratch + (y * n + xs) * 4, in_c + ((y0 + y) * iw + x0 + xs) * 4,
                                            xc * 4 * sizeof(T));
                            }
                        }
                        src_transform_(scratch, tile, 4, static_cast<int>(4 * n));
                    }
                    // Turns tile order into position order, so that each position becomes one
                    // dense matrix. With 12 tiles and 32 input channels, position 1, block 2, tile
                    // 3 lands at 384 + 96 + 12 = 492.
                    float* dst = packed + cb * 4 * count + h * 4;
                    for (long pos = 0; pos < n2; ++pos) {
                        std::memcpy(dst + pos * ic_r4 * count, tile + pos * 4, 4 * sizeof(float));
                    }
                }
            }
            // The offsets of the input blocks within one position's matrix; they depend on count,
            // so they are set again for each group.
            for (long cb = 0; cb < ic4; ++cb) {
                rows[cb] = cb * 4 * count;
            }
            for (long pos = 0; pos < n2; ++pos) {
                // Bias is null and the activation 0 here because both apply to pixels, and these
                // products are still in the transformed domain. The results interleave the
                // positions within each output block, which is the order the output transform
                // reads.
                GemmFloatPanels(products + pos * 4 * count, 4 * n2 * count, packed + pos * ic_r4 * count, rows, ic4, 4,
                                weights + pos * panel_floats, nullptr, oc4, count, 0);
            }
            // Output transform: tiles reaching past the right edge go through
            // the scratch tile; those past the bottom write fewer rows.
            for (long ob = 0; ob < oc_r4 / 4; ++ob) {
                for (long h = 0; h < count; ++h) {
                    const long t = t0 + h;
                    const long ox0 = (t % wt) * u, oy0 = (t / wt) * u;
                    // A count of pixel rows that hides the offset table of the same name. With oh
                    // 30 and u 4 the last tile row starts at 28 and writes 2 rows.
                    const int rows = static_cast<int>(std::min(oy0 + u, oh) - oy0);
                    T* dst = out + ob * 4 * oh * ow + (oy0 * ow + ox0) * 4;
                    const float* src = products + ob * 4 * n2 * count + h * 4;
                    const float* block_bias = bias ? bias + ob * 4 : nullptr;
                    // Four whole F(4x4) tiles side by side in one tile row:
                    // their products are contiguous, so one wide pass.
                    if constexpr (std::is_same<T, float>::value) {
                        // The test on ox0 + 16 is needed besides the tile count, as the last tile
                        // may overhang: with ow 42 there are 11 tiles, and the four from tile 7
                        // would end at 44. If the wide transform returns false, the tile takes the
                        // single path below.
                        if (u == 4 && h + 4 <= count && t % wt + 4 <= wt && ox0 + 16 <= ow && rows == 4 &&
                            DstTransformInFour6x4Float(src, static_cast<int>(4 * count), dst, static_cast<int>(4 * ow),
                                                       block_bias, act)) {
                            // The loop's own increment adds the fourth tile.
                            h += 3;
                            continue;
                        }
                    }
                    if (ox0 + u <= ow) {
                        dst_transform_(src, dst, static_cast<int>(4 * count), static_cast<int>(4 * ow), rows,
                                       block_bias, act);
                        continue;
                    }
                    dst_transform_(src, scratch, static_cast<int>(4 * count), static_cast<int>(4 * u), rows, block_bias,
                                   act);
                    // Copies just the columns that exist: with ow 10 and a tile at column 8, two
                    // of its four pixels. Writing the tile directly would run into the next row.
                    for (long y = 0; y < rows; ++y) {
                        std::memcpy(dst + y * 4 * ow, scratch + y * 4 * u, (ow - ox0) * 4 * sizeof(T));
                    }
                }
            }
        }
    }
    if constexpr (fused) {
        // Images are contiguous, so all batches are passed as one list of batch * oc4 blocks.
        SwishAfterBias(ArmConvData<float>(outputs[0]), oh * ow, batch * oc4);
    } else {
        PostExec<T>(outputs);
    }
    return Status();
}

}  // namespace krni
