/*
 * Computes a fully connected layer: each batch item, flattened to K = ic * hw values, is
 * multiplied by a weight matrix and a bias is added. Init checks the records, then lays the
 * weights out in the order that the input type's kernel reads, and pads bias and int8 scales to
 * whole blocks of four. Reshape redoes the weight layout when a new split of the item into
 * channels and plane changes that order. DoForward dispatches on data type to one of three Exec
 * methods, which convert between plain and packed blobs through workspace scratch where needed.
 */
#include "krn/device/arm/acc/arm_inner_product_layer_acc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/utils/bfp16.h"

namespace krni {

namespace {

// Rounds up to whole blocks of four: 5 gives 8, 8 stays 8.
long Up4(long x) {
    return (x + 3) / 4 * 4;
}

// The same for blocks of eight, used to size the float weight buffer: 9 outputs take room for 16.
long Up8(long x) {
    return (x + 7) / 8 * 8;
}

// Extents of one layer call: batch items of ic channels by hw positions.
struct FcShape {
    long batch = 1;
    long ic = 1;
    long hw = 1;
    long oc = 0;
    // Values of one item without padding. Three channels of 4 positions give 12, while the packed
    // item spans 4 * Up4(3) = 16.
    long K() const { return ic * hw; }
    // oc is stored as passed; callers that need just the input's extents pass 0.
    static FcShape Of(Blob* input, long oc) {
        ArmPackedShape s(input->GetBlobDesc().dims);
        FcShape f;
        f.batch = s.batch;
        f.ic = s.channels;
        f.hw = s.plane;
        f.oc = oc;
        return f;
    }
};

Status ParamNil() {
    LOGE("Error: param is nil\n");
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

Status WeightsMismatch(const char* what) {
    LOGE("ARM InnerProduct weights do not match the layer: %s\n", what);
    return Status(KRNERR_PARAM_ERR, "ARM InnerProduct weights do not match the layer");
}

// Zero-filled, 64-byte aligned buffer with 64 spare bytes.
Status ZeroBuffer(int64_t bytes, DataType data_type, RawBuffer* buffer) {
    const int64_t total = bytes + 64;
    // RawBuffer is given its size as an int, so the total, spare bytes included, is held to that
    // range before the cast below.
    if (bytes < 0 || total > INT32_MAX) {
        return Status(KRNERR_INST_ERR, "arm inner product buffer allocation failed");
    }
    RawBuffer b(static_cast<int>(total), 64);
    if (!b.data<char>()) {
        return Status(KRNERR_INST_ERR, "arm inner product buffer allocation failed");
    }
    // The type tag steers later choices: DoForward compares the weight buffer's type with the
    // input's before it picks a kernel.
    b.SetDataType(data_type);
    *buffer = b;
    return Status();
}

// The bfloat16 matrix-vector loop: weight blocks of four outputs, each
// reduction index holding four lanes; accumulated in float, truncated.
void Bfp16Gemv(bfp16_struct* dst, const bfp16_struct* src, const bfp16_struct* weight, long n4, long k4) {
    for (long i = 0; i < n4 / 4; ++i) {
        float acc[4] = {0, 0, 0, 0};
        // Weight (output o, input k) sits at ((o / 4) * k4 + k) * 4 + o % 4, the order
        // allocateBufferWeight writes. For k4 = 8, o = 5 and k = 2 that is element 41.
        const bfp16_struct* w = weight + i * k4 * 4;
        for (long k = 0; k < k4; ++k) {
            const float x = static_cast<float>(src[k]);
            for (int l = 0; l < 4; ++l) {
                acc[l] += x * static_cast<float>(w[k * 4 + l]);
            }
        }
        for (int l = 0; l < 4; ++l) {
            // Narrowing happens once per output, after the whole sum, so the additions lose no
            // precision to bfloat16.
            dst[i * 4 + l] = bfp16_struct(acc[l]);
        }
    }
}

bool IsBlocked(Blob* blob) {
    const int format = blob->GetBlobDesc().data_format;
    return format == DATA_FORMAT_NC4HW4 || format == DATA_FORMAT_NC8HW8;
}

bool IsFloatLike(DataType t) {
    return t == DATA_TYPE_FLOAT || t == DATA_TYPE_BFP16;
}

}  // namespace

ArmInnerProductLayerAcc::~ArmInnerProductLayerAcc() = default;

// Checks what the layout steps and kernels later index or dereference without asking again: the
// records, the data types, and the counts of weights, bias values and scales. It must therefore
// succeed before LayOutWeights runs from Init.
Status ArmInnerProductLayerAcc::CheckRecords(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<InnerProductLayerParam*>(param_);
    auto* resource = dynamic_cast<InnerProductLayerResource*>(resource_);
    if (!param || !resource || inputs.empty() || outputs.empty()) {
        return ParamNil();
    }
    if (resource->weight_handle.GetBytesSize() <= 0) {
        return ParamNil();
    }
    if (param->axis != 1 || param->num_output <= 0) {
        return WeightsMismatch("axis must be 1 and the output count positive");
    }
    const DataType in_type = inputs[0]->GetBlobDesc().data_type;
    const DataType w_type = resource->weight_handle.GetDataType();
    const bool int8_in = in_type == DATA_TYPE_INT8;
    const bool int8_w = w_type == DATA_TYPE_INT8;
    // Half weights and bias are accepted because ConvertHalfHandle is applied to them before their
    // values are read as float.
    const bool float_w = w_type == DATA_TYPE_FLOAT || w_type == DATA_TYPE_HALF;
    const DataType b_type = resource->bias_handle.GetDataType();
    // The bias must match the kernel's accumulator: int32 values for int8 input, floating point
    // for the rest.
    const bool bias_ok = !param->has_bias || (int8_in ? b_type == DATA_TYPE_INT32
                                                      : (b_type == DATA_TYPE_FLOAT || b_type == DATA_TYPE_HALF));
    if ((int8_in && !int8_w) || (!int8_in && !float_w) || !bias_ok) {
        LOGE("ARM InnerProduct weight data type %d does not match input %d\n", w_type, in_type);
        return Status(KRNERR_MODEL_ERR, "ARM InnerProduct weight data type does not match input");
    }
    const FcShape s = FcShape::Of(inputs[0], param->num_output);
    // More weights than needed are accepted. For 3 channels of 4 positions and 10 outputs at least
    // 120 are required.
    if (resource->weight_handle.GetDataCount() < s.oc * s.K()) {
        return WeightsMismatch("too few weights");
    }
    if (param->has_bias && resource->bias_handle.GetDataCount() < s.oc) {
        return WeightsMismatch("too few bias values");
    }
    if (int8_in) {
        const int n = resource->scale_handle.GetDataCount();
        // One scale for the whole weight matrix or exactly one per output; allocateBufferBias
        // picks by the same count.
        if (n != 1 && n != s.oc) {
            return WeightsMismatch("weight scale count");
        }
        int y_count = 0;
        ArmInt8Scales(outputs[0], &y_count);
        // Longer lists of output scales pass, as no more than the first oc entries are read.
        if (y_count != 1 && y_count < s.oc) {
            LOGE("int8 blob scale count does not match channels: %d for %ld\n", y_count, s.oc);
            return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
        }
    }
    return Status();
}

// The order matters: the type test and CheckRecords come first, since the steps after them
// dereference the records and read the handles by the counts checked there.
Status ArmInnerProductLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                     const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_INT8 && !IsFloatLike(data_type)) {
        LOGE("ARM InnerProduct not support data type: %d\n", data_type);
        return Status(KRNERR_LAYER_ERR, "ARM InnerProduct not support data type");
    }
    RETURN_ON_NEQ(CheckRecords(inputs, outputs), KRN_OK);
    if (data_type == DATA_TYPE_INT8) {
        // Both records were checked above.
        RETURN_ON_NEQ(ArmWeightZeroPointRefusal("InnerProduct", param->name,
                                                dynamic_cast<InnerProductLayerResource*>(resource_)->zero_point_handle,
                                                dynamic_cast<InnerProductLayerParam*>(param_)->num_output),
                      KRN_OK);
    }
    // Left null for float and bfloat16, which makes DoForward refuse an int8 input on an instance
    // set up for another type.
    gemv_func_ = data_type == DATA_TYPE_INT8 ? GemvInt8 : nullptr;
    RETURN_ON_NEQ(LayOutWeights(inputs, outputs), KRN_OK);
    return allocateBufferBias(inputs, outputs);
}

Status ArmInnerProductLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    if (inputs.empty() || outputs.empty()) {
        return ParamNil();
    }
    return LayOutWeights(inputs, outputs);
}

// Builds the weight buffer on the first call and afterwards keeps or rebuilds it, depending on
// whether the input still matches the layout. Init and Reshape both come through here, so the
// recorded extents and the buffer change together.
Status ArmInnerProductLayerAcc::LayOutWeights(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const FcShape s = FcShape::Of(inputs[0], 0);
    if (buffer_weight_.GetBytesSize() > 0) {
        RETURN_ON_NEQ(CheckItemLength(inputs[0]), KRN_OK);
        // Float weights follow the item's plain order, which only its length
        // fixes; bfloat16 and int8 ones follow the packed order of its
        // channels and plane, which a reshape may split otherwise.
        if (buffer_weight_.GetDataType() == DATA_TYPE_FLOAT || (s.ic == weights_ic_ && s.hw == weights_hw_)) {
            return Status();
        }
        // allocateBufferWeight returns early while a buffer exists, so it has to be emptied to
        // force a rebuild. An int8 item going from 4 channels of 3 to 6 channels of 2 keeps K =
        // 12, but its padded row grows from 12 to 16 bytes.
        buffer_weight_ = RawBuffer();
    }
    RETURN_ON_NEQ(allocateBufferWeight(inputs, outputs), KRN_OK);
    // Recorded after the layout succeeded. If it fails, the buffer stays empty and DoForward
    // returns an error instead of running.
    weights_ic_ = s.ic;
    weights_hw_ = s.hw;
    return Status();
}

Status ArmInnerProductLayerAcc::CheckItemLength(Blob* input) const {
    // The weights were laid out (and their count checked) for one item
    // length: another one would read past them or pair values with the
    // wrong weights.
    if (FcShape::Of(input, 0).K() != weights_ic_ * weights_hw_) {
        return WeightsMismatch("input length changed since Init");
    }
    return Status();
}

// Turns the resource's plain matrix, one row of K weights per output, into one of three layouts:
// padded rows for int8, blocks of four outputs for bfloat16, or packed columns for float. An
// existing buffer is left untouched.
Status ArmInnerProductLayerAcc::allocateBufferWeight(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<InnerProductLayerParam*>(param_);
    auto* resource = dynamic_cast<InnerProductLayerResource*>(resource_);
    if (!param || !resource || resource->weight_handle.GetBytesSize() <= 0) {
        return ParamNil();
    }
    if (buffer_weight_.GetBytesSize() > 0) {
        return Status();
    }
    const FcShape s = FcShape::Of(inputs[0], param->num_output);
    const long K = s.K();
    const DataType in_type = inputs[0]->GetBlobDesc().data_type;
    RawBuffer buffer;
    if (resource->weight_handle.GetDataType() == DATA_TYPE_INT8) {
        // NHWC4 order of the input: byte s*up4(ic) + ch of a row is W[o][ch*hw + s].
        const long ic4 = Up4(s.ic);
        const long kq = s.hw * ic4;
        // Starting from zeros matters: the pad channels and the rows between oc and Up4(oc) are
        // never written below, so they add nothing when the kernel runs over whole blocks.
        RETURN_ON_NEQ(ZeroBuffer(Up4(s.oc) * kq, DATA_TYPE_INT8, &buffer), KRN_OK);
        const int8_t* w = resource->weight_handle.data<int8_t>();
        int8_t* dst = buffer.data<int8_t>();
        for (long o = 0; o < s.oc; ++o) {
            for (long ch = 0; ch < s.ic; ++ch) {
                for (long p = 0; p < s.hw; ++p) {
                    // With 3 channels of 2 positions, channel 2 at position 1 moves from 2 * 2 + 1
                    // = 5 in the plain row to 1 * 4 + 2 = 6 in the padded one.
                    dst[o * kq + p * ic4 + ch] = w[o * K + ch * s.hw + p];
                }
            }
        }
        buffer_weight_ = buffer;
        return Status();
    }
    RawBuffer widened = ConvertHalfHandle(resource->weight_handle);
    const float* w = widened.data<float>();
    if (in_type == DATA_TYPE_BFP16) {
        // Reduction index in the NC4HW4 order of the input; blocks of four outputs.
        const long k4 = s.hw * Up4(s.ic);
        const long n4 = Up4(s.oc);
        std::vector<float> row(k4, 0.0f);
        std::vector<float> blocked(n4 * k4, 0.0f);
        for (long o = 0; o < s.oc; ++o) {
            // Each output's weights are packed exactly as an input item is, so index k means the
            // same value in both.
            PackC4<float, float>(row.data(), w + o * K, s.hw, s.ic);
            for (long k = 0; k < k4; ++k) {
                // Interleaves four outputs, so that one input value meets its four weights side by
                // side, as Bfp16Gemv reads them.
                blocked[((o / 4) * k4 + k) * 4 + o % 4] = row[k];
            }
        }
        // Two bytes for each bfloat16 value.
        RETURN_ON_NEQ(ZeroBuffer(n4 * k4 * 2, DATA_TYPE_BFP16, &buffer), KRN_OK);
        ConvertFromFloatToBFP16(blocked.data(), buffer.data<void>(), static_cast<int>(n4 * k4));
        buffer_weight_ = buffer;
        return Status();
    }
    std::vector<float> transposed(K * s.oc);
    for (long o = 0; o < s.oc; ++o) {
        for (long k = 0; k < K; ++k) {
            // PackB_8 is handed the matrix with inputs as rows and outputs as columns. With oc =
            // 3, the weight of output 1 for input 2 goes to 2 * 3 + 1 = 7.
            transposed[k * s.oc + o] = w[o * K + k];
        }
    }
    // The column count is rounded up to 8, so 10 outputs over 12 inputs take 12 * 16 floats.
    RETURN_ON_NEQ(ZeroBuffer(K * Up8(s.oc) * sizeof(float), DATA_TYPE_FLOAT, &buffer), KRN_OK);
    PackB_8(static_cast<int>(K), static_cast<int>(s.oc), transposed.data(), static_cast<int>(s.oc),
            buffer.data<float>());
    buffer_weight_ = buffer;
    return Status();
}

// Builds the bias and requantisation buffers once, each padded with zeros to a multiple of four
// outputs because the blocked kernels process and write whole groups. Neither depends on the
// input's extents, so Reshape does not call this.
Status ArmInnerProductLayerAcc::allocateBufferBias(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<InnerProductLayerParam*>(param_);
    auto* resource = dynamic_cast<InnerProductLayerResource*>(resource_);
    if (!param || !resource) {
        return ParamNil();
    }
    const long oc = param->num_output;
    const bool int8_out = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8;
    if (buffer_bias_.GetBytesSize() <= 0) {
        if (param->has_bias) {
            RawBuffer bias = ConvertHalfHandle(resource->bias_handle);
            const DataType t = bias.GetDataType();
            RawBuffer buffer;
            RETURN_ON_NEQ(ZeroBuffer(Up4(oc) * 4, t, &buffer), KRN_OK);
            // Exactly oc values: the element size is 4 for float and int32 alike.
            std::memcpy(buffer.data<char>(), bias.data<char>(), oc * 4);
            buffer_bias_ = buffer;
        } else if (int8_out) {
            // The int8 kernel is always handed the bias buffer, so a layer without bias gets
            // zeros. Float layers leave the buffer empty and test for that instead.
            RETURN_ON_NEQ(ZeroBuffer(Up4(oc) * 4, DATA_TYPE_INT32, &buffer_bias_), KRN_OK);
        }
    }
    if (buffer_scale_.GetBytesSize() <= 0 && int8_out) {
        RawBuffer w_scale = ConvertHalfHandle(resource->scale_handle);
        int y_count = 0;
        const float* y = ArmInt8Scales(outputs[0], &y_count);
        const int w_count = w_scale.GetDataCount();
        if (!y || w_count <= 0) {
            return ParamNil();
        }
        RawBuffer buffer;
        RETURN_ON_NEQ(ZeroBuffer(Up4(oc) * sizeof(float), DATA_TYPE_FLOAT, &buffer), KRN_OK);
        float* scale = buffer.data<float>();
        const float* w = w_scale.data<float>();
        for (long o = 0; o < oc; ++o) {
            const float wo = w[w_count == 1 ? 0 : o];
            const float yo = y[y_count == 1 ? 0 : o];
            // The stored factor is weight scale over output scale: 0.02 and 0.1 give 0.2. An
            // output scale that is zero, negative, below FLT_MIN or not a number yields 0, which
            // avoids an infinite or undefined factor.
            scale[o] = (yo >= FLT_MIN && !std::isnan(yo)) ? wo / yo : 0.0f;
        }
        buffer_scale_ = buffer;
    }
    return Status();
}

Status ArmInnerProductLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!dynamic_cast<InnerProductLayerParam*>(param_) || inputs.empty() || outputs.empty() ||
        buffer_weight_.GetBytesSize() <= 0) {
        return ParamNil();
    }
    // The input may have changed its dims since the weights were laid out; the kernels take K from
    // the blob, so a mismatch must stop here.
    RETURN_ON_NEQ(CheckItemLength(inputs[0]), KRN_OK);
    const BlobDesc& desc = inputs[0]->GetBlobDesc();
    if (desc.data_type == DATA_TYPE_INT8) {
        // The scale buffer exists just for int8 outputs, so an int8 input paired with another
        // output type is refused here.
        if (!gemv_func_ || buffer_weight_.GetDataType() != DATA_TYPE_INT8 || buffer_scale_.GetBytesSize() <= 0) {
            return Status(KRNERR_LAYER_ERR, "Unsupported data type in innerproduct");
        }
        return ExecInt8(inputs[0], outputs[0]);
    }
    const int format = desc.data_format;
    if (format != DATA_FORMAT_NCHW && format != DATA_FORMAT_NC4HW4 && format != DATA_FORMAT_NC8HW8) {
        return Status(KRNERR_LAYER_ERR, "Unsupported data format in innerproduct");
    }
    const bool packed = format != DATA_FORMAT_NCHW;
    // The weight layout was chosen by the type seen at Init.
    if (desc.data_type == DATA_TYPE_FLOAT && buffer_weight_.GetDataType() == DATA_TYPE_FLOAT) {
        return ExecFloat(inputs[0], outputs[0], packed);
    }
    if (desc.data_type == DATA_TYPE_BFP16 && buffer_weight_.GetDataType() == DATA_TYPE_BFP16) {
        return ExecBfp16(inputs[0], outputs[0], packed);
    }
    return Status(KRNERR_LAYER_ERR, "Unsupported data type in innerproduct");
}

// Runs the whole batch as one matrix product, batch rows by K inputs times K by oc weights. The
// product needs plain rows, so blocked blobs are unpacked before and packed after, unless
// FloatBlobCanIgnorePack reports that this can be skipped.
Status ArmInnerProductLayerAcc::ExecFloat(Blob* input, Blob* output, bool packed) {
    auto* param = static_cast<InnerProductLayerParam*>(param_);
    const FcShape s = FcShape::Of(input, param->num_output);
    const long K = s.K();
    const float* in = reinterpret_cast<const float*>(GetBlobHandlePtr(input->GetHandle()));
    float* out = reinterpret_cast<float*>(GetBlobHandlePtr(output->GetHandle()));
    // Each side keeps its own layout: a rank-2 output stays plain even when
    // the input is blocked.
    const bool unpack_in = packed && !FloatBlobCanIgnorePack(s.ic, s.hw);
    // The output counts as oc channels with a plane of one position.
    const bool pack_out = IsBlocked(output) && !FloatBlobCanIgnorePack(s.oc, 1);
    // Every slot is fetched before any is used: growing one moves it.
    void* pack_a = nullptr;
    void* tmp_in = nullptr;
    void* tmp_out = nullptr;
    RETURN_ON_NEQ(ArmAccWorkspace(context_, s.batch * K * sizeof(float) + 64, 0, &pack_a), KRN_OK);
    if (unpack_in) {
        RETURN_ON_NEQ(ArmAccWorkspace(context_, s.batch * K * sizeof(float), 1, &tmp_in), KRN_OK);
    }
    if (pack_out) {
        RETURN_ON_NEQ(ArmAccWorkspace(context_, s.batch * s.oc * sizeof(float), 2, &tmp_out), KRN_OK);
    }
    const float* a = in;
    if (unpack_in) {
        UnpackFloatBlob(static_cast<float*>(tmp_in), in, s.batch, s.ic, s.hw);
        a = static_cast<const float*>(tmp_in);
    }
    // A plain output is computed in place; a blocked one goes through slot 2 first.
    float* product = pack_out ? static_cast<float*>(tmp_out) : out;
    const float* bias = buffer_bias_.GetBytesSize() > 0 ? buffer_bias_.data<float>() : nullptr;
    for (long b = 0; b < s.batch; ++b) {
        if (bias) {
            // The product is added onto what the destination holds, so each row starts as the
            // bias, or as zeros without one. Skipping this would add stale values.
            std::memcpy(product + b * s.oc, bias, s.oc * sizeof(float));
        } else {
            std::memset(product + b * s.oc, 0, s.oc * sizeof(float));
        }
    }
    GemmFloatPackA(static_cast<int>(s.batch), static_cast<int>(s.oc), static_cast<int>(K), a,
                   static_cast<float*>(pack_a), static_cast<int>(K), buffer_weight_.data<float>(),
                   static_cast<int>(s.oc), product, static_cast<int>(s.oc));
    if (pack_out) {
        PackFloatBlob(out, product, s.batch, s.oc, 1);
    }
    return Status();
}

// Multiplies item by item in packed order. When both blobs are blocked the kernel works on them
// directly; otherwise the plain side is staged in scratch, because the kernel reads k4 and writes
// n4 values, which can exceed a plain item.
Status ArmInnerProductLayerAcc::ExecBfp16(Blob* input, Blob* output, bool packed) {
    auto* param = static_cast<InnerProductLayerParam*>(param_);
    const FcShape s = FcShape::Of(input, param->num_output);
    const long k4 = s.hw * Up4(s.ic);
    const long n4 = Up4(s.oc);
    const bfp16_struct* in = reinterpret_cast<const bfp16_struct*>(GetBlobHandlePtr(input->GetHandle()));
    bfp16_struct* out = reinterpret_cast<bfp16_struct*>(GetBlobHandlePtr(output->GetHandle()));
    const bfp16_struct* weight = buffer_weight_.data<bfp16_struct>();
    const float* bias = param->has_bias ? buffer_bias_.data<float>() : nullptr;
    if (packed && IsBlocked(output)) {
        for (long b = 0; b < s.batch; ++b) {
            Bfp16Gemv(out + b * n4, in + b * k4, weight, n4, k4);
            if (bias) {
                // The bias buffer is padded to n4 values, so adding it in n4 / 4 whole blocks
                // stays inside it.
                PostAddBias<bfp16_struct>(out + b * n4, bias, 1, n4 / 4);
            }
        }
        return Status();
    }
    void* work = nullptr;
    RETURN_ON_NEQ(ArmAccWorkspace(context_, (k4 + n4) * sizeof(bfp16_struct), 0, &work), KRN_OK);
    bfp16_struct* packed_in = static_cast<bfp16_struct*>(work);
    // One scratch slot serves both sides: k4 values for the packed input, then n4 for the result.
    bfp16_struct* result = packed_in + k4;
    const bool pack_out = IsBlocked(output);
    for (long b = 0; b < s.batch; ++b) {
        // The k4 stride fits a packed input; for a plain one the pointer is replaced just below,
        // with items K values apart.
        const bfp16_struct* item = in + b * k4;
        if (!packed) {
            PackC4<bfp16_struct, bfp16_struct>(packed_in, in + b * s.K(), s.hw, s.ic);
            item = packed_in;
        }
        bfp16_struct* dst = pack_out ? out + b * n4 : result;
        Bfp16Gemv(dst, item, weight, n4, k4);
        if (bias) {
            PostAddBias<bfp16_struct>(dst, bias, 1, n4 / 4);
        }
        if (!pack_out) {
            // Drops the pad lanes: with 5 outputs the kernel wrote 8 values, and 5 reach the plain
            // output.
            UnpackC4<bfp16_struct, bfp16_struct>(out + b * s.oc, result, 1, s.oc);
        }
    }
    return Status();
}

// Runs the int8 kernel per item on NHWC4 data. Here kq is the padded item length and must equal
// the row length used when the weights were laid out, which LayOutWeights ensures by rebuilding on
// a changed split.
Status ArmInnerProductLayerAcc::ExecInt8(Blob* input, Blob* output) {
    auto* param = static_cast<InnerProductLayerParam*>(param_);
    const FcShape s = FcShape::Of(input, param->num_output);
    const long kq = s.hw * Up4(s.ic);
    const long n4 = Up4(s.oc);
    const int8_t* in = reinterpret_cast<const int8_t*>(GetBlobHandlePtr(input->GetHandle()));
    int8_t* out = reinterpret_cast<int8_t*>(GetBlobHandlePtr(output->GetHandle()));
    // Blobs below rank 4 are plain: items are staged in NHWC4 scratch so the
    // kernel never reads or writes past them.
    const bool in_nhwc4 = input->GetBlobDesc().data_format == DATA_FORMAT_NHWC4;
    const bool out_nhwc4 = output->GetBlobDesc().data_format == DATA_FORMAT_NHWC4;
    void* work = nullptr;
    // Input staging takes the first kq bytes and output staging the n4 after them; the slot is
    // requested even when neither is used.
    RETURN_ON_NEQ(ArmAccWorkspace(context_, kq + n4, 0, &work), KRN_OK);
    int8_t* staged_in = static_cast<int8_t*>(work);
    int8_t* staged_out = staged_in + kq;
    for (long b = 0; b < s.batch; ++b) {
        // Holds for an NHWC4 input, whose items are kq bytes apart; plain items are K bytes apart
        // and are staged instead.
        const int8_t* item = in + b * kq;
        if (!in_nhwc4) {
            PackNHWC4(staged_in, in + b * s.K(), s.hw, s.ic);
            item = staged_in;
        }
        int8_t* dst = out_nhwc4 ? out + b * n4 : staged_out;
        gemv_func_(dst, item, buffer_weight_.data<int8_t>(), buffer_bias_.data<int32_t>(),
                   buffer_scale_.data<float>(), kq, n4);
        if (!out_nhwc4) {
            // Copies oc bytes rather than n4, so the padding does not spill into the next item's
            // outputs.
            std::memcpy(out + b * s.oc, staged_out, s.oc);
        }
    }
    return Status();
}

bool ArmInnerProductLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16 || data_type == DATA_TYPE_INT8;
}

REGISTER_ARM_ACC(ArmInnerProductLayerAcc, LAYER_INNER_PRODUCT);
// Both the blocked and the plain layout are registered, so the Exec methods have to cope with
// either on each side.
REGISTER_ARM_LAYOUT(LAYER_INNER_PRODUCT, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_INNER_PRODUCT, DATA_FORMAT_NCHW);
REGISTER_ARM_BFP16(LAYER_INNER_PRODUCT);

}  // namespace krni
