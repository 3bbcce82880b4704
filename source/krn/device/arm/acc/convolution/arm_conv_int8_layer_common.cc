/*
 * Implements the general int8 convolution and the buffer building that specialised classes reuse.
 * Init turns the layer's resource into packed weights, int32 biases and per-channel float ratios,
 * then picks the fusion mode and how input pixels are fetched. DoForward walks the output plane in
 * tiles of four pixels, gathers each tile's input taps if needed, and hands the rows to GemmInt8
 * with those buffers. Weights, biases and scales depend on channel counts and are kept across
 * Reshape, while the add-input check and the fetch choice depend on the plane and are repeated
 * there.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

namespace {

// Rounds up to a multiple of four, the channel step of the NHWC4 layout: 5 gives 8, 8 stays 8.
long Up4(long x) {
    return (x + 3) / 4 * 4;
}

Status Int8ParamNil() {
    LOGE("Error: param is nil\n");
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

// A blob of rank below 2 counts as one channel.
long ChannelsOf(Blob* blob) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    return dims.size() > 1 ? dims[1] : 1;
}

// Per-channel float scales: one value serves every channel, else at least
// `channels` values are needed.
struct ChannelScales {
    // Owns the widened weight scales that data points into. It stays empty for blob scales, where
    // data is borrowed from the blob.
    RawBuffer holder;
    const float* data = nullptr;
    int count = 0;
    float operator[](long c) const { return data[count == 1 ? 0 : c]; }
};

Status ReadScales(const float* data, int count, long channels, ChannelScales* out) {
    // A longer list than needed is accepted and its tail ignored: for 8 channels, 1 or 10 values
    // pass and 3 are refused. Null data is refused whatever the count.
    if (!data || (count != 1 && count < channels)) {
        LOGE("int8 blob scale count does not match channels: %d for %ld\n", count, channels);
        return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
    }
    out->data = data;
    out->count = count;
    return Status();
}

Status BlobScales(Blob* blob, long channels, ChannelScales* out) {
    int count = 0;
    const float* data = ArmInt8Scales(blob, &count);
    return ReadScales(data, count, channels, out);
}

Status WeightScales(ConvLayerResource* resource, long channels, ChannelScales* out) {
    // A half-stored scale is widened before it is read as float.
    out->holder = ConvertHalfHandle(resource->scale_handle);
    // A scale that is still not float is passed on as null data, so it ends in the same refusal as
    // a wrong count.
    if (out->holder.GetDataType() != DATA_TYPE_FLOAT) {
        return ReadScales(nullptr, 0, channels, out);
    }
    return ReadScales(out->holder.data<float>(), out->holder.GetDataCount(), channels, out);
}

Status NegativeScale() {
    LOGE("int8-blob scale can not be negative\n");
    return Status(KRNERR_PARAM_ERR, "int8-blob scale can not be negative");
}

// numerator / out, or 0 for a zero or subnormal output scale.
float Ratio(float numerator, float out) {
    // FLT_MIN is the smallest normal float, so the test prevents both a division by zero and a
    // huge ratio from a denormal divisor.
    return out >= FLT_MIN ? numerator / out : 0.0f;
}

// Each row is one output pixel's window laid out tap by tap, so a convolution tile becomes a plain
// matrix product with the packed weights. Taps are clipped to the image before the loops, which
// then need no bounds test per pixel.
void Im2colTile(int8_t* dst, const int8_t* src, const ConvLayerParam* param, long p0, long count, long k8,
                const ArmKernelParam* kernel, long icr, long ic4) {
    const long row = k8 * 8;
    // All four rows are cleared even when count is smaller. This supplies the zeros for taps in
    // the padding, for the bytes that round a row up to a multiple of 8, and for the unused rows
    // of a tail tile.
    std::memset(dst, 0, 4 * row);
    // In the record's lists index 0 is the width and index 1 the height; pads[0] is the left pad
    // and pads[2] the top one.
    const long kw = param->kernels[0], kh = param->kernels[1];
    const long sw = param->strides[0], sh = param->strides[1];
    const long dw = param->dilations[0], dh = param->dilations[1];
    const long ow = kernel->output_width, ih = kernel->input_height, iw = kernel->input_width;
    for (long i = 0; i < count; ++i) {
        const long p = p0 + i;
        // Image position of the window's first tap, negative inside the top or left pad. With ow =
        // 4, stride 2 and pad 1, p = 5 is output row 1, column 1, so sy = sx = 1.
        const long sy = (p / ow) * sh - param->pads[2];
        const long sx = (p % ow) * sw - param->pads[0];
        // First tap inside the image and the end of the inside range, both as rounded-up divisions
        // by the dilation. For sy = -3, dh = 2, kh = 3 and ih = 8, fy0 = (1 + 3) / 2 = 2 and fy1 =
        // min(3, 12 / 2) = 3: only tap 2 is read, at row 1. A window wholly outside gives an empty
        // range.
        const long fy0 = std::max(0L, (dh - 1 - sy) / dh), fy1 = std::min(kh, (dh - 1 - sy + ih) / dh);
        const long fx0 = std::max(0L, (dw - 1 - sx) / dw), fx1 = std::min(kw, (dw - 1 - sx + iw) / dw);
        for (long ky = fy0; ky < fy1; ++ky) {
            for (long kx = fx0; kx < fx1; ++kx) {
                const int8_t* pixel = src + ((sy + ky * dh) * iw + (sx + kx * dw)) * ic4;
                // Source pixels are ic4 bytes apart but taps are packed icr bytes apart, so with 1
                // to 3 channels the pad lanes are left out.
                std::memcpy(dst + i * row + (ky * kw + kx) * icr, pixel, icr);
            }
        }
    }
}

}  // namespace

ArmConvInt8LayerCommon::~ArmConvInt8LayerCommon() = default;

Status ArmConvInt8LayerCommon::ZeroBuffer(long bytes, DataType data_type, RawBuffer* buffer) {
    // The size is checked as a long because RawBuffer takes an int, and the limit leaves room for
    // the 64 spare bytes added below.
    if (bytes < 0 || bytes > INT32_MAX - 64) {
        return Status(KRNERR_INST_ERR, "arm conv buffer allocation failed");
    }
    RawBuffer b(static_cast<int>(bytes + 64), 64);
    if (!b.data<char>()) {
        return Status(KRNERR_INST_ERR, "arm conv buffer allocation failed");
    }
    b.SetDataType(data_type);
    *buffer = b;
    return Status();
}

// Reorders a filter stored as output channel, input channel, tap, so that the 8 weights which one
// input byte meets lie side by side. The buffer comes zeroed, so when oc is not a multiple of 8
// the missing lanes of the last block keep zero weights and bias.
Status ArmConvInt8LayerCommon::PackN8WeightBias(const std::vector<Blob*>& inputs,
                                                const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource || param->group != 1) {
        return Int8ParamNil();
    }
    const long ic = ChannelsOf(inputs[0]), oc = ChannelsOf(outputs[0]);
    const long taps = long(param->kernels[0]) * param->kernels[1];
    const long k = taps * ic;
    const RawBuffer& filter = resource->filter_handle;
    const RawBuffer& bias = resource->bias_handle;
    // Presence of a bias is judged by its stored bytes, not by has_bias.
    const bool with_bias = bias.GetBytesSize() > 0;
    if (filter.GetDataType() != DATA_TYPE_INT8 || filter.GetDataCount() < oc * k ||
        (with_bias && (bias.GetDataType() != DATA_TYPE_INT32 || bias.GetDataCount() < oc))) {
        return Int8ParamNil();
    }
    // For oc = 10, ic = 4 and a 1x1 kernel, k = 4 and a block has 32 + 32 = 64 bytes, two blocks
    // in all. The weight of output 9, input 2 is w[38] and lands in block 1, lane 1, at byte 64 +
    // 32 + 16 + 1 = 113.
    const long block = 32 + 8 * k;
    RawBuffer buffer;
    RETURN_ON_NEQ(ZeroBuffer((oc + 7) / 8 * block, DATA_TYPE_INT8, &buffer), KRN_OK);
    const int8_t* w = filter.data<int8_t>();
    const int32_t* b = with_bias ? bias.data<int32_t>() : nullptr;
    int8_t* dst = buffer.data<int8_t>();
    for (long ob = 0; ob < oc; ob += 8) {
        int8_t* blk = dst + ob / 8 * block;
        const long cnt = std::min(8L, oc - ob);
        for (long j = 0; j < cnt; ++j) {
            // The bias passes through single precision; values past the int32
            // range after rounding saturate.
            const float f = b ? static_cast<float>(b[ob + j]) : 0.0f;
            // INT32_MAX becomes 2^31 as a float, and converting that back to int32 would be
            // undefined. The lower end needs no test because -2^31 is exact in float.
            const int32_t v = f >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(f);
            std::memcpy(blk + 4 * j, &v, sizeof(v));
            for (long c = 0; c < ic; ++c) {
                for (long t = 0; t < taps; ++t) {
                    blk[32 + 8 * (t * ic + c) + j] = w[((ob + j) * ic + c) * taps + t];
                }
            }
        }
    }
    // Assigned only once fully packed, so a refusal above leaves the previous blocks in place.
    // Pointers taken from the old buffer must be fetched again.
    buffer_weight_ = buffer;
    return Status();
}

bool ArmConvInt8LayerCommon::isPrefered(ConvLayerParam*, const std::vector<Blob*>& inputs,
                                        const std::vector<Blob*>&) {
    return !inputs.empty() && inputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8;
}

Status ArmConvInt8LayerCommon::Init(Context* context, LayerParam* param, LayerResource* resource,
                                    const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The base Init comes first: it receives the context and records that the later steps use
    // through the members.
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferBias(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferScale(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferWeight(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(setFusionParam(inputs, outputs), KRN_OK);
    // Borrowed pointers into the member buffers; they must be taken again if one of these buffers
    // is ever replaced.
    kernel_param_->weights = buffer_weight_.data<void>();
    kernel_param_->scales = buffer_scale_.data<void>();
    kernel_param_->bias = buffer_bias_.data<void>();
    return ChooseIm2col(inputs);
}

Status ArmConvInt8LayerCommon::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    // The addend must still hold one value per output value at the new size.
    RETURN_ON_NEQ(setFusionParam(inputs, outputs), KRN_OK);
    return ChooseIm2col(inputs);
}

Status ArmConvInt8LayerCommon::ChooseIm2col(const std::vector<Blob*>& inputs) {
    auto* conv = dynamic_cast<ConvLayerParam*>(param_);
    if (!conv || inputs.empty()) {
        return Int8ParamNil();
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const long hw = dims.size() > 3 ? long(dims[2]) * dims[3] : 0;
    // Reading pixels in place needs an output plane equal to the input plane
    // (no pad on any side) and whole tiles of four pixels: the last tile
    // would read past the image otherwise.
    const bool direct = conv->kernels[0] == 1 && conv->kernels[1] == 1 && conv->strides[0] == 1 &&
                        conv->strides[1] == 1 && conv->pads[0] == 0 && conv->pads[1] == 0 && conv->pads[2] == 0 &&
                        conv->pads[3] == 0 && kernel_param_->input_channel_r4 % 8 == 0 && hw % 4 == 0;
    // The multiple-of-8 test on the channels is needed because GemmInt8 is given rows k8 * 8 bytes
    // apart: with 12 lanes per pixel that is 16, which does not match the image. With 8 lanes, a
    // 6x6 plane (36 pixels) is read in place, while a 5x5 plane (25) goes through Im2colTile.
    im2col_func_ = direct ? nullptr : Im2colTile;
    return Status();
}

Status ArmConvInt8LayerCommon::allocateBufferWeight(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    if (buffer_weight_.GetBytesSize() > 0) {
        return Status();
    }
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return Int8ParamNil();
    }
    // Tested before the filter size, so that a grouped layer gets its own message instead of a
    // size mismatch.
    if (param->group != 1) {
        LOGE("GROUP NOT SUPPORTED NOW\n");
        return Status(KRNERR_PARAM_ERR, "INT8 CONV GROUD > 1 NOT SUPPORT");
    }
    const long ic = ChannelsOf(inputs[0]), oc = ChannelsOf(outputs[0]);
    const long kw = param->kernels[0], kh = param->kernels[1];
    if (resource->filter_handle.GetDataType() != DATA_TYPE_INT8 ||
        resource->filter_handle.GetDataCount() < oc * ic * kh * kw) {
        LOGE("Error: ConvLayerResource does not fit the layer\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerResource does not fit the layer");
    }
    // Each group of 4 outputs takes 4 rows of weights, each row rounded up to 16 bytes. For ic =
    // 3, oc = 8 and a 3x3 kernel that is 2 * ((9 * 1 + 3) / 4) * 64 = 384 bytes.
    const long bytes = (oc + 3) / 4 * ((kh * kw * ((ic + 3) / 4) + 3) / 4) * 64;
    RawBuffer buffer;
    RETURN_ON_NEQ(ZeroBuffer(bytes, DATA_TYPE_INT8, &buffer), KRN_OK);
    PackINT8Weight(resource->filter_handle.data<int8_t>(), buffer.data<int8_t>(), 1, static_cast<int>(ic),
                   static_cast<int>(oc), static_cast<int>(kh), static_cast<int>(kw));
    buffer_weight_ = buffer;
    return Status();
}

Status ArmConvInt8LayerCommon::allocateBufferBias(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    if (buffer_bias_.GetBytesSize() > 0) {
        return Status();
    }
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return Int8ParamNil();
    }
    const long oc = ChannelsOf(outputs[0]);
    RawBuffer buffer;
    // Rounded up to whole groups of four: oc = 6 gives 8 values, the last two zero. Without a bias
    // the whole buffer stays zero, so the kernel can add it unconditionally.
    RETURN_ON_NEQ(ZeroBuffer(Up4(oc) * 4, DATA_TYPE_INT32, &buffer), KRN_OK);
    if (param->has_bias) {
        // int32 accumulator units; exactly oc values.
        if (resource->bias_handle.GetDataType() != DATA_TYPE_INT32 || resource->bias_handle.GetDataCount() < oc) {
            LOGE("Error: ConvLayerResource does not fit the layer\n");
            return Status(KRNERR_PARAM_ERR, "Error: ConvLayerResource does not fit the layer");
        }
        std::memcpy(buffer.data<int32_t>(), resource->bias_handle.data<int32_t>(), oc * 4);
    }
    buffer_bias_ = buffer;
    return Status();
}

Status ArmConvInt8LayerCommon::allocateBufferScale(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    if (buffer_scale_.GetBytesSize() > 0) {
        return Status();
    }
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!resource) {
        return Int8ParamNil();
    }
    const long oc = ChannelsOf(outputs[0]);
    ChannelScales w, y;
    RETURN_ON_NEQ(WeightScales(resource, oc, &w), KRN_OK);
    RETURN_ON_NEQ(BlobScales(outputs[0], oc, &y), KRN_OK);
    RawBuffer buffer;
    RETURN_ON_NEQ(ZeroBuffer(Up4(oc) * sizeof(float), DATA_TYPE_FLOAT, &buffer), KRN_OK);
    float* s = buffer.data<float>();
    for (long o = 0; o < oc; ++o) {
        if (w[o] < 0 || y[o] < 0) {
            return NegativeScale();
        }
        s[o] = Ratio(w[o], y[o]);
    }
    buffer_scale_ = buffer;
    return Status();
}

Status ArmConvInt8LayerCommon::allocateBufferAddScale(const std::vector<Blob*>& inputs,
                                                      const std::vector<Blob*>& outputs) {
    // Compares element counts, not shapes, and comes before the early return so that a Reshape is
    // checked even though the scales are already built.
    if (inputs.size() < 2 || DimsVectorUtils::Count(inputs[1]->GetBlobDesc().dims) !=
                                 DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims)) {
        return Status(KRNERR_LAYER_ERR, "Conv-Add fusion does not support broadcast-add");
    }
    if (buffer_add_scale_.GetBytesSize() > 0) {
        return Status();
    }
    const long oc = ChannelsOf(outputs[0]);
    ChannelScales in, y;
    RETURN_ON_NEQ(BlobScales(inputs[1], oc, &in), KRN_OK);
    RETURN_ON_NEQ(BlobScales(outputs[0], oc, &y), KRN_OK);
    RawBuffer buffer;
    RETURN_ON_NEQ(ZeroBuffer(Up4(oc) * sizeof(float), DATA_TYPE_FLOAT, &buffer), KRN_OK);
    float* a = buffer.data<float>();
    for (long o = 0; o < oc; ++o) {
        if (in[o] < 0 || y[o] < 0) {
            return NegativeScale();
        }
        // Brings the addend into output steps: with scales 0.1 and 0.05 the factor is 2, so a
        // stored 7 counts as 14.
        a[o] = Ratio(in[o], y[o]);
    }
    buffer_add_scale_ = buffer;
    return Status();
}

Status ArmConvInt8LayerCommon::setFusionParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    if (!param) {
        return Int8ParamNil();
    }
    if (param->fusion_type != 0) {
        RETURN_ON_NEQ(allocateBufferAddScale(inputs, outputs), KRN_OK);
    }
    // Fusion type 2 is the order convolution, activation, add, as the refusal below words it; -1
    // marks ReLU in that order, and 1 marks it otherwise. Other activation types leave relu_mode_
    // as it was, initially 0.
    if (param->activation_type == 1) {
        relu_mode_ = param->fusion_type == 2 ? -1 : 1;
    } else if (param->activation_type == 2) {
        relu_mode_ = 2;
        if (param->fusion_type == 2) {
            return Status(KRNERR_LAYER_ERR, "Conv-Activation-Add fusion does not support relu6");
        }
        const long oc = ChannelsOf(outputs[0]);
        ChannelScales y;
        RETURN_ON_NEQ(BlobScales(outputs[0], oc, &y), KRN_OK);
        // Rounded to 8 lanes, not 4, because the kernels working on 8 output channels share this
        // buffer.
        const long oc8 = (oc + 7) / 8 * 8;
        RawBuffer buffer;
        RETURN_ON_NEQ(ZeroBuffer(oc8, DATA_TYPE_INT8, &buffer), KRN_OK);
        int8_t* limit = buffer.data<int8_t>();
        for (long o = 0; o < oc8; ++o) {
            // The limit is 6.0 expressed in output steps: a scale of 0.1 gives 60. Spare lanes get
            // 127, the int8 maximum, which clamps nothing.
            limit[o] = o < oc ? float2int8(6.0f / y[o]) : 127;
        }
        buffer_relu6_max_ = buffer;
    }
    return Status();
}

Status ArmConvInt8LayerCommon::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    if (!param || buffer_weight_.GetBytesSize() <= 0) {
        return Int8ParamNil();
    }
    const ArmKernelParam* k = kernel_param_.get();
    const long ic = ChannelsOf(inputs[0]);
    const long ic4 = k->input_channel_r4;
    // Up to 3 channels, taps are packed without pad lanes to shorten the rows: ic = 3 with a 3x3
    // kernel needs 27 bytes, so k8 = 4, where full 4-byte pixels would need 36 bytes and k8 = 5.
    const long icr = ic <= 3 ? ic : ic4;
    const long kw = param->kernels[0], kh = param->kernels[1];
    const long k8 = (kh * kw * icr + 7) / 8;
    const long P = k->output_height * k->output_width;
    const long ocr = k->output_channel_r4;
    const long batch = outputs[0]->GetBlobDesc().dims[0];
    // Room for four rows, each rounded up to 16 bytes from the full ic4 width, so it also covers
    // the k8 * 8 bytes per row that Im2colTile clears.
    const long B = (kh * kw * ic4 + 15) / 16 * 16 * 4;
    void* work = nullptr;
    // The request is exactly the four areas carved out below: two of B + 64 bytes and two of 4 *
    // ocr. Change the sizes and the offsets together.
    RETURN_ON_NEQ(ArmAccWorkspace(context_, 2 * (B + 4 * ocr + 64), 0, &work), KRN_OK);
    int8_t* gemm_ws = static_cast<int8_t*>(work);
    int8_t* tile = gemm_ws + B + 64;
    int8_t* out_tile = tile + B + 64;
    int8_t* add_tile = out_tile + 4 * ocr;
    const int8_t* input = reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    int8_t* output = reinterpret_cast<int8_t*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const int8_t* add = param->fusion_type != 0 && inputs.size() > 1
                            ? reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[1]->GetHandle()))
                            : nullptr;
    const float* add_scale = buffer_add_scale_.data<float>();
    const int8_t* relu6 = buffer_relu6_max_.GetBytesSize() > 0 ? buffer_relu6_max_.data<int8_t>() : nullptr;
    const int8_t* weight = buffer_weight_.data<int8_t>();
    const int32_t* bias = buffer_bias_.data<int32_t>();
    const float* scale = buffer_scale_.data<float>();
    for (long n = 0; n < batch; ++n) {
        const int8_t* in_n = input + n * k->input_height * k->input_width * ic4;
        int8_t* out_n = output + n * P * ocr;
        const int8_t* add_n = add ? add + n * P * ocr : nullptr;
        for (long p0 = 0; p0 < P; p0 += 4) {
            const long real = std::min(4L, P - p0);
            // Used as it stands only on the in-place path. There the lane count is a multiple of
            // 8, so icr equals ic4 and this is the true address of pixel p0.
            const int8_t* rows = in_n + p0 * icr;
            if (im2col_func_) {
                im2col_func_(tile, in_n, param, p0, real, k8, k, icr, ic4);
                rows = tile;
            }
            // With P = 10, the tiles at 0 and 4 go straight to the output and the one at 8 has two
            // real pixels. Writing four rows there would run into the next image or past the
            // buffer.
            if (real == 4) {
                GemmInt8(out_n + p0 * ocr, rows, gemm_ws, weight, bias, scale, k8, k8 * 8, ocr, relu_mode_,
                         add_n ? add_n + p0 * ocr : nullptr, add_scale, relu6);
                continue;
            }
            // The tail tile's spare rows are computed into scratch and dropped.
            if (add_n) {
                // The addend is copied too, since the kernel works on four rows and the real data
                // ends after `real` of them. The other rows hold leftover scratch, which affects
                // only dropped output.
                std::memcpy(add_tile, add_n + p0 * ocr, real * ocr);
            }
            GemmInt8(out_tile, rows, gemm_ws, weight, bias, scale, k8, k8 * 8, ocr, relu_mode_,
                     add_n ? add_tile : nullptr, add_scale, relu6);
            std::memcpy(out_n + p0 * ocr, out_tile, real * ocr);
        }
    }
    return Status();
}

}  // namespace krni
