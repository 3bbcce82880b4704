/*
 * Convolves int8 images by looking up each input pixel through a table of byte offsets instead of
 * copying windows. Init packs weights, bias and scales and builds the table; Reshape rebuilds the
 * table, because its entries depend on the plane sizes. DoForward gathers buffers, sizes and
 * activation settings into one Q8ConvContext, then calls ComputeQ8Conv once per image with just
 * the input, output and add pointers moved on. The table, the zero row and the pointers in
 * kernel_param_ must therefore be in place before the first forward.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_indirect.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

ArmConvInt8LayerIndirect::~ArmConvInt8LayerIndirect() = default;

// The blob lists are not looked at; a null param or one with fewer than two kernel sizes is turned
// down before its entries are read.
bool ArmConvInt8LayerIndirect::isPrefered(ConvLayerParam* param, const std::vector<Blob*>&, const std::vector<Blob*>&) {
    return param && param->kernels.size() >= 2 && param->group == 1 && param->kernels[0] != 1 && param->kernels[1] != 1;
}

Status ArmConvInt8LayerIndirect::Init(Context* context, LayerParam* param, LayerResource* resource,
                                      const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferWeightBias(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferScale(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferInput(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(setFusionParam(inputs, outputs), KRN_OK);
    // DoForward reads scales and weights through these pointers, so they are taken after the
    // buffers are filled. Code that replaces either buffer later must set them again.
    kernel_param_->scales = buffer_scale_.data<void>();
    kernel_param_->weights = buffer_weight_.data<void>();
    return Status();
}

Status ArmConvInt8LayerIndirect::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(setFusionParam(inputs, outputs), KRN_OK);
    // The offsets depend on the plane: a new size needs new entries.
    return allocateBufferInput(inputs, outputs);
}

Status ArmConvInt8LayerIndirect::allocateBufferWeightBias(const std::vector<Blob*>& inputs,
                                                          const std::vector<Blob*>& outputs) {
    return PackN8WeightBias(inputs, outputs);
}

Status ArmConvInt8LayerIndirect::allocateBufferInput(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    if (!param) {
        return ArmConvParamNil();
    }
    const long ic4 = (ArmConvDim(inputs[0], 1) + 3) / 4 * 4;
    // Offsets are int32 bytes into one image.
    if (ArmConvDim(inputs[0], 2) * ArmConvDim(inputs[0], 3) * ic4 > INT32_MAX) {
        // The limit is on the whole image in bytes: 4096 x 4096 pixels of 128 channels make
        // 2147483648, one more than int32 holds, and are refused.
        LOGE("int8 conv input too large for indirect offsets\n");
        return Status(KRNERR_PARAM_ERR, "int8 conv input too large for indirect offsets");
    }
    const long taps = long(param->kernels[0]) * param->kernels[1];
    // Rounded up to whole tiles: a 5 x 5 output has 25 pixels and takes 7 tiles, which is 28 rows
    // of entries.
    const long tiles = (ArmConvDim(outputs[0], 2) * ArmConvDim(outputs[0], 3) + 3) / 4;
    RawBuffer entries, zero;
    RETURN_ON_NEQ(ZeroBuffer(taps * tiles * 16, DATA_TYPE_INT32, &entries), KRN_OK);
    RETURN_ON_NEQ(ZeroBuffer(ic4 + 8, DATA_TYPE_INT8, &zero), KRN_OK);
    // The members change only once both allocations have succeeded, so a failed one leaves the
    // former table and zero row as a matching pair.
    buffer_indirection_ = entries;
    buffer_zero_ = zero;
    // The zero row is read from byte 8 on, which leaves ic4 zero bytes after that point: one full
    // input pixel.
    zero_offset_ = 8;
    indirection_tiles_ = tiles;
    return initIndirectionBuffer(inputs, outputs, 4, 4 * tiles);
}

Status ArmConvInt8LayerIndirect::initIndirectionBuffer(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs, long rows_per_tile,
                                                       long total) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    if (!param) {
        return ArmConvParamNil();
    }
    const long ic4 = (ArmConvDim(inputs[0], 1) + 3) / 4 * 4;
    const long ih = ArmConvDim(inputs[0], 2), iw = ArmConvDim(inputs[0], 3);
    const long ow = ArmConvDim(outputs[0], 3);
    const long pixels = ArmConvDim(outputs[0], 2) * ow;
    const long kw = param->kernels[0], kh = param->kernels[1], taps = kw * kh;
    const long sx = param->strides[0], sy = param->strides[1], dx = param->dilations[0], dy = param->dilations[1];
    int32_t* entries = buffer_indirection_.data<int32_t>();
    // The test on pixels keeps an empty output from reaching the divisions by ow and a last pixel
    // of -1.
    for (long row = 0; row < total && pixels > 0; ++row) {
        const long u = row / rows_per_tile, i = row % rows_per_tile;
        // Rows past the last pixel repeat it, so a partial tile still holds valid offsets. With 25
        // pixels, rows 25 to 27 all use pixel 24.
        const long p = std::min(row, pixels - 1);
        // The top left input position of the pixel's window, negative inside the padding. For
        // pixel 7 with ow 5, stride 1 and pad 1, y0 is 0 and x0 is 1.
        const long y0 = (p / ow) * sy - param->pads[2];
        const long x0 = (p % ow) * sx - param->pads[0];
        for (long ky = 0; ky < kh; ++ky) {
            const long y = y0 + ky * dy;
            for (long kx = 0; kx < kw; ++kx) {
                const long x = x0 + kx * dx;
                const bool inside = y >= 0 && y < ih && x >= 0 && x < iw;
                // The rows of a tile lie side by side for each tap. With a 3 x 3 kernel and four
                // rows per tile, tile 1, ky 1, kx 2, row 3 is entry (9 + 3 + 2) * 4 + 3 = 59.
                entries[(u * taps + ky * kw + kx) * rows_per_tile + i] =
                    inside ? static_cast<int32_t>((y * iw + x) * ic4) : -1;
            }
        }
    }
    return Status();
}

Status ArmConvInt8LayerIndirect::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    if (!param || buffer_weight_.GetBytesSize() <= 0 || buffer_indirection_.GetBytesSize() <= 0) {
        return ArmConvParamNil();
    }
    const long ic = ArmConvDim(inputs[0], 1), oc = ArmConvDim(outputs[0], 1);
    const long ic4 = (ic + 3) / 4 * 4, oc4 = (oc + 3) / 4 * 4;
    const long in_plane = ArmConvDim(inputs[0], 2) * ArmConvDim(inputs[0], 3);
    const long out_plane = ArmConvDim(outputs[0], 2) * ArmConvDim(outputs[0], 3);
    const long taps = long(param->kernels[0]) * param->kernels[1];
    const int8_t* input = reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    int8_t* output = reinterpret_cast<int8_t*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    // Both a fusion type and a second input are needed for the add; otherwise the null pointer
    // also leaves add_scale and add_input null below.
    const int8_t* add = param->fusion_type != 0 && inputs.size() > 1
                            ? reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[1]->GetHandle()))
                            : nullptr;
    Q8ConvContext ctx;
    ctx.kernel_size = static_cast<int>(taps);
    ctx.kc = static_cast<int>(ic);
    ctx.k_total = static_cast<int>(taps * ic);
    ctx.m = static_cast<int>(out_plane);
    ctx.m_padded = static_cast<int>((out_plane + 3) / 4 * 4);
    // Pad lanes up to up4(oc) have zero weights, bias and scale: computing
    // them writes the zeros the NHWC4 layout keeps there.
    ctx.n = static_cast<int>(oc4);
    // Weights come in blocks of 8 channels while the output is laid out in fours. For 10 output
    // channels n and the output stride are 12 and n_padded is 16.
    ctx.n_padded = static_cast<int>((oc + 7) / 8 * 8);
    ctx.indirection = buffer_indirection_.data<int32_t>();
    ctx.packed_weight = static_cast<const int8_t*>(kernel_param_->weights);
    ctx.output_stride = static_cast<int>(oc4);
    ctx.scale = static_cast<const float*>(kernel_param_->scales);
    ctx.relu = relu_mode_;
    ctx.add_scale = add ? buffer_add_scale_.data<float>() : nullptr;
    // Must be the zero row plus zero_offset_, as table entries of -1 hold no offset into the image
    // and stand for this row.
    ctx.zero = buffer_zero_.data<int8_t>() + zero_offset_;
    ctx.relu6_max = buffer_relu6_max_.GetBytesSize() > 0 ? buffer_relu6_max_.data<int8_t>() : nullptr;
    const long batch = ArmConvDim(outputs[0], 0);
    for (long n = 0; n < batch; ++n) {
        // One indirection buffer serves every image: offsets are per image.
        ctx.input = input + n * in_plane * ic4;
        ctx.output = output + n * out_plane * oc4;
        ctx.add_input = add ? add + n * out_plane * oc4 : nullptr;
        ComputeQ8Conv(&ctx, out_plane, oc4, 4, 8);
    }
    return Status();
}

}  // namespace krni
