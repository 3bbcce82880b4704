/*
 * Converts blobs between float, int8, int32 and bfp16 and between packed and plain layouts, one
 * output per input. Init turns the param's types and formats into a single kind, stores it in the
 * param, checks the blobs against that kind and prepares per-channel factors for the int8
 * conversions. DoForward reads the kind back from the param, checks the blobs again, this time
 * with their dims, and runs the matching kernel on each input and output pair. Init must therefore
 * succeed first: the stored kind and the per-input buffers both come from it.
 */
#include "krn/device/arm/acc/arm_reformat_layer_acc.h"

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Wildcard for the format fields of KindBlobs. Matches treats it as "do not compare", so it
// belongs only on the expected side and not in a BlobDesc.
constexpr DataFormat kAnyFormat = static_cast<DataFormat>(-2);

// Dims past the end count as 1, so a blob of no dims is walked as one batch of one channel.
int DimAt(const DimsVector& dims, size_t index) {
    return index < dims.size() ? dims[index] : 1;
}

// What each kind reads and writes. A side read or written as NCHW fits any
// format's memory; a packed side must really be packed.
struct KindBlobs {
    DataType src_type;
    DataFormat src_fmt;
    DataType dst_type;
    DataFormat dst_fmt;
};

// The values in each row follow the field order of KindBlobs: source type and format, then
// destination type and format. On false *blobs is left unwritten, so the caller must not read it.
bool BlobsOfKind(int kind, KindBlobs* blobs) {
    switch (kind) {
        case ARM_REFORMAT_QUANTIZE:
            *blobs = {DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_TYPE_INT8, DATA_FORMAT_NHWC4};
            return true;
        case ARM_REFORMAT_DEQUANTIZE:
            *blobs = {DATA_TYPE_INT8, DATA_FORMAT_NHWC4, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4};
            return true;
        case ARM_REFORMAT_UNPACK_FLOAT:
            *blobs = {DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_TYPE_FLOAT, kAnyFormat};
            return true;
        case ARM_REFORMAT_PACK_FLOAT:
            *blobs = {DATA_TYPE_FLOAT, kAnyFormat, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4};
            return true;
        case ARM_REFORMAT_UNPACK_INT32:
            *blobs = {DATA_TYPE_INT32, DATA_FORMAT_NC4HW4, DATA_TYPE_INT32, kAnyFormat};
            return true;
        case ARM_REFORMAT_PACK_INT32:
            *blobs = {DATA_TYPE_INT32, kAnyFormat, DATA_TYPE_INT32, DATA_FORMAT_NC4HW4};
            return true;
        case ARM_REFORMAT_UNPACK_BFP16:
            *blobs = {DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4, DATA_TYPE_BFP16, kAnyFormat};
            return true;
        case ARM_REFORMAT_PACK_BFP16:
            *blobs = {DATA_TYPE_BFP16, kAnyFormat, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4};
            return true;
        case ARM_REFORMAT_FLOAT_TO_BFP16:
            *blobs = {DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4};
            return true;
        case ARM_REFORMAT_BFP16_TO_FLOAT:
            *blobs = {DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4};
            return true;
        // ChooseKind can also return the half kinds, which have no row here. They end in this
        // branch, so BlobsFitKind makes Init fail for them instead of letting them reach the
        // kernel switch.
        default:
            return false;
    }
}

// The data type must be equal in every case; only the format check can be waived.
bool Matches(const BlobDesc& desc, DataType type, DataFormat format) {
    return desc.data_type == type && (format == kAnyFormat || desc.data_format == format);
}

// OK when input i and output i have the kind's types and layouts, and with
// `dims` the same dims (two blobs of no dims, a reduction's scalar, have the
// same dims): the kernels walk the packed layouts, and a blob of another
// layout, type or shape would be over-read or overrun.
Status BlobsFitKind(int kind, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, bool dims) {
    KindBlobs expected;
    if (!BlobsOfKind(kind, &expected)) {
        LOGE("ArmReformatLayerAcc has no kernel for reformat type %d\n", kind);
        return Status(KRNERR_MODEL_ERR, "ArmReformatLayerAcc unsupport reformat type");
    }
    // Checked before the loop because outputs is indexed by the input's position. Surplus outputs
    // are accepted and left untouched.
    if (outputs.size() < inputs.size()) {
        return Status(KRNERR_LAYER_ERR, "ArmReformatLayerAcc needs an output per input");
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const BlobDesc& in = inputs[i]->GetBlobDesc();
        const BlobDesc& out = outputs[i]->GetBlobDesc();
        // Init passes dims as false and DoForward passes true, so a shape mismatch is reported at
        // forward time, before a kernel touches the memory.
        if (!Matches(in, expected.src_type, expected.src_fmt) || !Matches(out, expected.dst_type, expected.dst_fmt) ||
            (dims && in.dims != out.dims)) {
            LOGE("ArmReformatLayerAcc blobs %d/%d -> %d/%d do not fit reformat type %d\n",
                 static_cast<int>(in.data_type), static_cast<int>(in.data_format), static_cast<int>(out.data_type),
                 static_cast<int>(out.data_format), kind);
            return Status(KRNERR_LAYER_ERR, "ArmReformatLayerAcc blob does not match reformat type");
        }
    }
    return Status();
}

// The kind for the param's types and formats, or -1.
int ChooseKind(const ReformatLayerParam& p, Status* status) {
    const DataType src = p.src_type;
    const DataType dst = p.dst_type;
    // Equal formats mean that only the data type changes. The param's formats are not compared
    // with the blobs here: float to int8 with both formats NC4HW4 still gives the quantise kind,
    // whose row then requires an NHWC4 int8 output blob.
    if (p.src_fmt == p.dst_fmt) {
        if (src == DATA_TYPE_FLOAT && dst == DATA_TYPE_HALF) {
            return ARM_REFORMAT_FLOAT_TO_HALF;
        }
        if (src == DATA_TYPE_FLOAT && dst == DATA_TYPE_INT8) {
            return ARM_REFORMAT_QUANTIZE;
        }
        if (src == DATA_TYPE_HALF && dst == DATA_TYPE_FLOAT) {
            return ARM_REFORMAT_HALF_TO_FLOAT;
        }
        if (src == DATA_TYPE_INT8 && dst == DATA_TYPE_FLOAT) {
            return ARM_REFORMAT_DEQUANTIZE;
        }
        // The bfp16 conversions need NC4HW4 on both sides, since DoForward converts whole
        // four-lane groups without rearranging them. With equal NCHW formats the pair is refused
        // below.
        if (p.src_fmt == DATA_FORMAT_NC4HW4 && src == DATA_TYPE_FLOAT && dst == DATA_TYPE_BFP16) {
            return ARM_REFORMAT_FLOAT_TO_BFP16;
        }
        if (p.src_fmt == DATA_FORMAT_NC4HW4 && src == DATA_TYPE_BFP16 && dst == DATA_TYPE_FLOAT) {
            return ARM_REFORMAT_BFP16_TO_FLOAT;
        }
        // This only adds a log line for bfp16. The status and the -1 that follow are the same for
        // any other unsupported pair.
        if (src == DATA_TYPE_BFP16 || dst == DATA_TYPE_BFP16) {
            LOGE("unsupport precision mode, please dont use precision = low for int8\n");
        }
        *status = Status(KRNERR_MODEL_ERR, "unsupport precision mode");
        return -1;
    }
    // From here the formats differ. With an unchanged type the accepted moves are NC4HW4 to NCHW
    // and back; int8 has no kind for either, so it falls through to the error at the end.
    if (src == dst && p.src_fmt == DATA_FORMAT_NC4HW4 && p.dst_fmt == DATA_FORMAT_NCHW) {
        if (src == DATA_TYPE_FLOAT) {
            return ARM_REFORMAT_UNPACK_FLOAT;
        }
        if (src == DATA_TYPE_HALF) {
            return ARM_REFORMAT_UNPACK_HALF;
        }
        if (src == DATA_TYPE_INT32) {
            return ARM_REFORMAT_UNPACK_INT32;
        }
        if (src == DATA_TYPE_BFP16) {
            return ARM_REFORMAT_UNPACK_BFP16;
        }
    }
    if (src == dst && p.src_fmt == DATA_FORMAT_NCHW && p.dst_fmt == DATA_FORMAT_NC4HW4) {
        if (src == DATA_TYPE_FLOAT) {
            return ARM_REFORMAT_PACK_FLOAT;
        }
        if (src == DATA_TYPE_HALF) {
            return ARM_REFORMAT_PACK_HALF;
        }
        if (src == DATA_TYPE_INT32) {
            return ARM_REFORMAT_PACK_INT32;
        }
        if (src == DATA_TYPE_BFP16) {
            return ARM_REFORMAT_PACK_BFP16;
        }
    }
    // Either direction between the two packed layouts is accepted, because the data types alone
    // decide between quantise and dequantise. The blobs themselves must still be NC4HW4 for float
    // and NHWC4 for int8, which BlobsFitKind enforces.
    const bool int8_layouts = (p.src_fmt == DATA_FORMAT_NC4HW4 && p.dst_fmt == DATA_FORMAT_NHWC4) ||
                              (p.src_fmt == DATA_FORMAT_NHWC4 && p.dst_fmt == DATA_FORMAT_NC4HW4);
    if (int8_layouts && src == DATA_TYPE_FLOAT && dst == DATA_TYPE_INT8) {
        return ARM_REFORMAT_QUANTIZE;
    }
    if (int8_layouts && src == DATA_TYPE_INT8 && dst == DATA_TYPE_FLOAT) {
        return ARM_REFORMAT_DEQUANTIZE;
    }
    LOGE("ArmReformatLayerAcc::Init Error: src_fmt: %d, dst_fmt: %d, src_type: %d, dst_type: %d\n",
         static_cast<int>(p.src_fmt), static_cast<int>(p.dst_fmt), static_cast<int>(src), static_cast<int>(dst));
    *status = Status(KRNERR_MODEL_ERR, "ArmReformatLayerAcc::Init unsupport reformat type");
    return -1;
}

}  // namespace

ArmReformatLayerAcc::~ArmReformatLayerAcc() = default;

Status ArmReformatLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    auto* reformat = dynamic_cast<ReformatLayerParam*>(param);
    CHECK_PARAM_NULL(reformat);
    // One slot per input has to exist before allocateBufferParam indexes these vectors. For kinds
    // without int8 the slots stay empty, and DoForward still relies on their count.
    scale_buffers_.resize(inputs.size());
    zero_buffers_.resize(inputs.size());
    Status status;
    const int kind = ChooseKind(*reformat, &status);
    // Kinds are taken to be non-negative, so a negative value means that ChooseKind has filled
    // status with the error.
    if (kind < 0) {
        return status;
    }
    // The kind is kept in the param, not in the layer. allocateBufferParam and DoForward both read
    // it from there, so it must be set before either runs.
    reformat->reformat_type = kind;
    RETURN_ON_NEQ(BlobsFitKind(kind, inputs, outputs, false), KRN_OK);
    return allocateBufferParam(inputs, outputs);
}

Status ArmReformatLayerAcc::allocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* reformat = dynamic_cast<ReformatLayerParam*>(param_);
    CHECK_PARAM_NULL(reformat);
    const int kind = reformat->reformat_type;
    // Only the int8 conversions use scales; for the other kinds this is a successful no-op.
    if (kind != ARM_REFORMAT_QUANTIZE && kind != ARM_REFORMAT_DEQUANTIZE) {
        return Status();
    }
    if (outputs.size() < inputs.size()) {
        return Status(KRNERR_LAYER_ERR, "ArmReformatLayerAcc needs an output per input");
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        // A filled factor buffer marks the input as done, so a repeated call keeps the existing
        // factors and computes only the missing ones.
        if (scale_buffers_[i].GetBytesSize() > 0) {
            continue;
        }
        const int channels = DimAt(outputs[i]->GetBlobDesc().dims, 1);
        // The scales always come from the int8 blob, which is the input when dequantising and the
        // output when quantising.
        Blob* int8_side = reformat->src_type == DATA_TYPE_INT8 ? inputs[i] : outputs[i];
        auto* int8_blob = dynamic_cast<BlobInt8*>(int8_side);
        // The record read as every reader of it reads it.
        Int8ChannelScales record;
        const std::string refusal = Int8ScalesRefusal(int8_side, &record);
        // A record with more scales than channels passes and the surplus is ignored. Too few would
        // make the loop below read past the end of record.scale.
        if (channels < 0 || !int8_blob || !int8_blob->GetIntResource() || !refusal.empty() ||
            record.scale.size() < static_cast<size_t>(channels)) {
            LOGE("int8 blob of reformat: %s\n", refusal.empty() ? "no scales for its channels" : refusal.c_str());
            return Status(KRNERR_PARAM_ERR, "int8 blob scale count does not match channels");
        }
        // The size is rounded up to whole groups of four lanes: 5 channels give 8 floats, or 32
        // bytes. The loop below writes only the real channels.
        RawBuffer factors(((channels + 3) / 4) * 4 * static_cast<int>(sizeof(float)));
        RawBuffer zeros(((channels + 3) / 4) * 4 * static_cast<int>(sizeof(float)));
        float* f = factors.data<float>();
        bool zero_points = false;
        for (int c = 0; c < channels; ++c) {
            const float s = record.scale[c];
            // Dequantising keeps the scale and quantising stores its reciprocal: a scale of 0.25
            // becomes the factor 0.25 or 4.
            if (kind == ARM_REFORMAT_DEQUANTIZE) {
                f[c] = s;
            } else {
                // A scale of exactly 0 quantises to 0 rather than saturating.
                f[c] = s == 0.0f ? 0.0f : 1.0f / s;
            }
            // As the CPU device: a zero scale quantises to 0, not the zero point.
            zeros.data<float>()[c] = kind == ARM_REFORMAT_QUANTIZE && s == 0.0f ? 0.0f : record.zero[c];
            zero_points = zero_points || record.zero[c] != 0;
        }
        // Without zero points the conversions run as they did.
        zero_buffers_[i] = zero_points ? zeros : RawBuffer();
        // Stored last, after the zero points, because a non-empty factor buffer is what makes a
        // later call skip this input.
        scale_buffers_[i] = factors;
    }
    return Status();
}

Status ArmReformatLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* reformat = dynamic_cast<ReformatLayerParam*>(param_);
    CHECK_PARAM_NULL(reformat);
    const int kind = reformat->reformat_type;
    RETURN_ON_NEQ(BlobsFitKind(kind, inputs, outputs, true), KRN_OK);
    // The buffers were sized for the inputs given to Init. A forward call with more inputs would
    // index past them, so it is refused.
    if (scale_buffers_.size() < inputs.size() || zero_buffers_.size() < inputs.size()) {
        return Status(KRNERR_LAYER_ERR, "ArmReformatLayerAcc needs an output per input");
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        const BlobDesc& out = outputs[i]->GetBlobDesc();
        // The sizes are read from the output alone; the dims check above has already shown that
        // the input has the same ones.
        const long batch = DimAt(out.dims, 0);
        const long channels = DimAt(out.dims, 1);
        const long plane = DimsVectorUtils::Count(out.dims, 2);
        char* src = GetBlobHandlePtr(inputs[i]->GetHandle());
        char* dst = GetBlobHandlePtr(outputs[i]->GetHandle());
        const float* factors = scale_buffers_[i].data<float>();
        // A null pointer tells the int8 kernels that no channel has a zero point. The other kinds
        // use neither factors nor zeros.
        const float* zeros = zero_buffers_[i].GetBytesSize() > 0 ? zero_buffers_[i].data<float>() : nullptr;
        switch (kind) {
            case ARM_REFORMAT_QUANTIZE:
                FloatToInt8(reinterpret_cast<int8_t*>(dst), reinterpret_cast<float*>(src), factors, batch, channels,
                            plane, zeros);
                break;
            case ARM_REFORMAT_DEQUANTIZE:
                Int8ToFloat(reinterpret_cast<float*>(dst), reinterpret_cast<int8_t*>(src), factors, batch, channels,
                            plane, zeros);
                break;
            case ARM_REFORMAT_UNPACK_FLOAT:
                UnpackFloatBlob(reinterpret_cast<float*>(dst), reinterpret_cast<float*>(src), batch, channels, plane);
                break;
            case ARM_REFORMAT_PACK_FLOAT:
                PackFloatBlob(reinterpret_cast<float*>(dst), reinterpret_cast<float*>(src), batch, channels, plane);
                break;
            case ARM_REFORMAT_UNPACK_BFP16:
                UnpackFloatBlob(reinterpret_cast<bfp16_struct*>(dst), reinterpret_cast<bfp16_struct*>(src), batch,
                                channels, plane);
                break;
            case ARM_REFORMAT_PACK_BFP16:
                PackFloatBlob(reinterpret_cast<bfp16_struct*>(dst), reinterpret_cast<bfp16_struct*>(src), batch,
                              channels, plane);
                break;
            // The count passed is in four-lane groups, not values, with channels rounded up so
            // that pad lanes are converted too. Batch 2, 5 channels and a plane of 9 give 2 * 2 *
            // 9 = 36 groups, or 144 values.
            case ARM_REFORMAT_FLOAT_TO_BFP16:
                FloatConvert(reinterpret_cast<const float*>(src), reinterpret_cast<bfp16_struct*>(dst),
                             batch * ((channels + 3) / 4) * plane);
                break;
            case ARM_REFORMAT_BFP16_TO_FLOAT:
                FloatConvert(reinterpret_cast<const bfp16_struct*>(src), reinterpret_cast<float*>(dst),
                             batch * ((channels + 3) / 4) * plane);
                break;
            case ARM_REFORMAT_UNPACK_INT32:
                UnpackInt32Blob(reinterpret_cast<int32_t*>(dst), reinterpret_cast<int32_t*>(src), batch, channels,
                                plane);
                break;
            // Only the int32 pack kind arrives here: BlobsFitKind has refused kinds without a row,
            // and the other rows have their own case. A new row in BlobsOfKind needs a case here
            // as well, or its blobs would be packed as int32.
            default:
                PackInt32Blob(reinterpret_cast<int32_t*>(dst), reinterpret_cast<int32_t*>(src), batch, channels,
                              plane);
                break;
        }
    }
    return Status();
}

REGISTER_ARM_ACC(ArmReformatLayerAcc, LAYER_REFORMAT);
// NC4HW4 is the one layout registered here, although some kinds read or write NHWC4 or NCHW blobs.
// Those are checked per kind by BlobsFitKind.
REGISTER_ARM_LAYOUT(LAYER_REFORMAT, DATA_FORMAT_NC4HW4);

}  // namespace krni
