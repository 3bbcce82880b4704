/*
 * Changes a blob's dims while keeping its elements in a chosen linear order, channel-first for
 * type 0 and channel-last for type 1. Init fixes that order, and DoForward checks counts, types
 * and layouts before it picks a path. Plain NCHW data goes to ForwardPlain, which needs no
 * workspace. Packed data goes to ForwardPacked, which selects a set of movers by element type and
 * runs them through the shared workspace that DoForward has just obtained.
 */
#include "krn/device/arm/acc/arm_reshape_layer_acc.h"

#include <algorithm>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/utils/data_format_converter.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// The movers copy float, int32 and bfloat16 elements, and int8 ones in
// NHWC4: a blob of another type, or in another layout, is refused.
Status NotImplemented(DataType data_type) {
    return ArmDataTypeRefused("Reshape", data_type);
}

// Init asks this of the first input and the first output. It says nothing about layout: int8
// passes here, yet ForwardPlain still refuses it.
bool ReshapeMovesType(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32 || data_type == DATA_TYPE_BFP16 ||
           data_type == DATA_TYPE_INT8;
}

Status UnsupportedType() {
    return Status(KRNERR_LAYER_ERR, "Unsupport reshape type");
}

// The movers of one packed layout, all (dst, src, pixels, channels).
template <typename T>
struct PackedMovers {
    // Both arrays are indexed by the reshape type: entry 0 goes through NCHW order, entry 1
    // through NHWC. The two entries of a type must agree, or the data would be read back in
    // another order than it was written. With channels {a, b} and {c, d} in dims {1, 2, 1, 2},
    // type 0 gives a b c d and type 1 gives a c b d.
    int (*unpack[2])(T*, const T*, size_t, size_t);
    int (*pack[2])(T*, const T*, size_t, size_t);
};

// Every batch of the input into the workspace in the chosen order, then every
// batch of the output from it; blocks of four channels on both sides.
template <typename T>
Status ReshapePacked(const PackedMovers<T>& movers, int type, const T* input, const DimsVector& in_dims, T* workspace,
                     T* output, const DimsVector& out_dims) {
    // The type indexes the mover arrays, so a value such as the initial -1 has to stop here.
    if (type != 0 && type != 1) {
        return UnsupportedType();
    }
    const size_t ic = static_cast<size_t>(DimsFunctionUtils::GetDim(in_dims, 1));
    const size_t ihw = static_cast<size_t>(DimsVectorUtils::Count(in_dims, 2));
    for (int n = 0; n < DimsFunctionUtils::GetDim(in_dims, 0); ++n) {
        // The two strides differ because the workspace has no pad channels. For dims {2, 6, 2, 2},
        // batch 1 starts at element 24 of the workspace but at element 32 of the input, as 6
        // channels take two blocks of four.
        movers.unpack[type](workspace + n * ic * ihw, input + n * ((ic + 3) / 4 * 4) * ihw, ihw, ic);
    }
    const size_t oc = static_cast<size_t>(DimsFunctionUtils::GetDim(out_dims, 1));
    const size_t ohw = static_cast<size_t>(DimsVectorUtils::Count(out_dims, 2));
    // Packing starts only after every input batch is in the workspace. The batch count may
    // therefore change between the sides, and an output that shares the input's memory does not
    // destroy elements still to be read.
    for (int n = 0; n < DimsFunctionUtils::GetDim(out_dims, 0); ++n) {
        movers.pack[type](output + n * ((oc + 3) / 4 * 4) * ohw, workspace + n * oc * ohw, ohw, oc);
    }
    return Status();
}

// Takes each side's dims from its own blob; the data pointers are cast to the movers' element
// type, so the caller must have matched T to the blobs' data type.
template <typename T>
Status ReshapePackedBlobs(const PackedMovers<T>& movers, int type, Blob* input, void* workspace, Blob* output) {
    return ReshapePacked<T>(movers, type, reinterpret_cast<const T*>(GetBlobHandlePtr(input->GetHandle())),
                            input->GetBlobDesc().dims, static_cast<T*>(workspace),
                            reinterpret_cast<T*>(GetBlobHandlePtr(output->GetHandle())), output->GetBlobDesc().dims);
}

// Type 1 on plain data: NCHW to NHWC under the input dims, back under the
// output dims. Shared memory converts in place, never reading what it wrote.
template <typename T>
void ReshapePlainNHWC(Blob* input, Blob* output) {
    if (GetBlobHandlePtr(input->GetHandle()) == GetBlobHandlePtr(output->GetHandle())) {
        DataFormatConverter::ConvertFromNCHWToNHWC<T>(input, nullptr);
    } else {
        DataFormatConverter::ConvertFromNCHWToNHWC<T>(input, output);
    }
    // Either branch above leaves the channel-last data in the output's memory, so this step always
    // converts in place. It uses the output's dims, which is where the new shape takes effect.
    DataFormatConverter::ConvertFromNHWCToNCHW<T>(output, nullptr);
}

}  // namespace

ArmReshapeLayerAcc::~ArmReshapeLayerAcc() = default;

Status ArmReshapeLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // A null param fails both casts and ends in the error branch, as does a record of another
    // kind.
    if (auto* reshape = dynamic_cast<ReshapeLayerParam*>(param)) {
        reshape_type_ = reshape->reshape_type;
    } else if (dynamic_cast<FlattenLayerParam*>(param)) {
        reshape_type_ = 0;
    } else {
        LOGE("Error: layer param is null\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer param is null");
    }
    // Refused when the instance is made rather than at every Forward.
    for (const std::vector<Blob*>* blobs : {&inputs, &outputs}) {
        // An empty list is skipped here; DoForward reports it instead.
        if (!blobs->empty() && !ReshapeMovesType((*blobs)[0]->GetBlobDesc().data_type)) {
            return NotImplemented((*blobs)[0]->GetBlobDesc().data_type);
        }
    }
    return Status();
}

bool ArmReshapeLayerAcc::UseNaiveConstantBlobs() {
    return true;
}

Status ArmReshapeLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "Error: invalid inputs count");
    }
    Blob* input = inputs[0];
    Blob* output = outputs[0];
    // Both sides move count(dims) elements through one buffer.
    const int64_t count = DimsVectorUtils::CheckedCount(input->GetBlobDesc().dims);
    // The workspace size is computed from the output's element size. That also holds for the
    // input, because differing types are refused before the buffer is requested.
    const int element = DataTypeUtils::GetBytesSize(output->GetBlobDesc().data_type);
    if (count < 0 || count > INT_MAX || count != DimsVectorUtils::CheckedCount(output->GetBlobDesc().dims) ||
        element <= 0) {
        return Status(KRNERR_PARAM_ERR, "Error: reshape input and output hold different element counts");
    }
    // The movers write the output in the input's type.
    if (output->GetBlobDesc().data_type != input->GetBlobDesc().data_type) {
        // Without this test a float input with an int32 output would pass the count check and have
        // its float bits stored as integers.
        return NotImplemented(output->GetBlobDesc().data_type);
    }
    const DataFormat format = input->GetBlobDesc().data_format;
    // The movers write the output in the input's layout; another layout
    // would be overrun (a packed input over a plain output) or misread.
    if (output->GetBlobDesc().data_format != format) {
        return Status(KRNERR_PARAM_ERR, "Error: reshape input and output layouts differ");
    }
    // Plain data leaves before the workspace request, since it is copied directly or converted by
    // the blob converters.
    if (format == DATA_FORMAT_NCHW) {
        return ForwardPlain(input, output);
    }
    if (format != DATA_FORMAT_NC4HW4 && format != DATA_FORMAT_NC8HW8 && format != DATA_FORMAT_NHWC4) {
        return Status(KRNERR_LAYER_ERR, "Unsupported data format in reshape");
    }
    // An empty tensor still gets a valid (one byte) slot.
    workspace_ = context_ ? static_cast<char*>(context_->GetSharedWorkSpace(
                                static_cast<size_t>(std::max<int64_t>(count * element, 1)), 0))
                          : nullptr;
    // Covers both a missing context and a failed request. The pointer is fetched again on each
    // packed forward and must not be kept for a later one.
    if (!workspace_) {
        return Status(KRNERR_INST_ERR, "arm workspace allocation failed");
    }
    return ForwardPacked(input, output);
}

Status ArmReshapeLayerAcc::ForwardPacked(Blob* input, Blob* output) {
    const DataFormat format = input->GetBlobDesc().data_format;
    const DataType data_type = input->GetBlobDesc().data_type;
    if (format == DATA_FORMAT_NHWC4) {
        // Int8 pixels of channels padded to four; other types never take this layout.
        if (data_type != DATA_TYPE_INT8) {
            return NotImplemented(data_type);
        }
        // The table is built once and shared by later calls. Its order must stay unpack to NCHW,
        // unpack to NHWC, then the matching pack functions, because ReshapePacked picks entries by
        // reshape type alone.
        static const PackedMovers<int8_t> movers = {{UnpackNHWC4, UnpackNHWC4ToNHWC}, {PackNHWC4, PackNHWC4FromNHWC}};
        return ReshapePackedBlobs(movers, reshape_type_, input, workspace_, output);
    }
    if (data_type == DATA_TYPE_FLOAT) {
        static const PackedMovers<float> movers = {{UnpackC4<float, float>, UnpackC4ToNHWC<float, float>},
                                                   {PackC4<float, float>, PackC4FromNHWC<float, float>}};
        return ReshapePackedBlobs(movers, reshape_type_, input, workspace_, output);
    }
    if (data_type == DATA_TYPE_BFP16) {
        using B = bfp16_struct;
        // Source and destination types are both bfloat16, so the values are moved without a trip
        // through float.
        static const PackedMovers<B> movers = {{UnpackC4<B, B>, UnpackC4ToNHWC<B, B>},
                                               {PackC4<B, B>, PackC4FromNHWC<B, B>}};
        return ReshapePackedBlobs(movers, reshape_type_, input, workspace_, output);
    }
    // Integers get their own movers so that their values are copied as integers.
    if (data_type == DATA_TYPE_INT32) {
        static const PackedMovers<int32_t> movers = {{UnpackC4<int, int>, UnpackC4ToNHWC<int, int>},
                                                     {PackC4<int, int>, PackC4FromNHWC<int, int>}};
        return ReshapePackedBlobs(movers, reshape_type_, input, workspace_, output);
    }
    return NotImplemented(data_type);
}

Status ArmReshapeLayerAcc::ForwardPlain(Blob* input, Blob* output) {
    const DataType data_type = input->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16 && data_type != DATA_TYPE_INT32) {
        return NotImplemented(data_type);
    }
    // NCHW order is already the linear order type 0 keeps, so new dims need no reordering. A {2,
    // 3, 4} blob becomes {6, 4} by copying the same 24 elements.
    if (reshape_type_ == 0) {
        char* src = GetBlobHandlePtr(input->GetHandle());
        char* dst = GetBlobHandlePtr(output->GetHandle());
        if (src != dst) {
            std::memcpy(dst, src,
                        static_cast<size_t>(DimsVectorUtils::Count(input->GetBlobDesc().dims)) *
                            DataTypeUtils::GetBytesSize(data_type));
        }
        return Status();
    }
    // Tested before the type dispatch, so an unknown order is refused with the output untouched.
    if (reshape_type_ != 1) {
        return UnsupportedType();
    }
    if (data_type == DATA_TYPE_FLOAT) {
        ReshapePlainNHWC<float>(input, output);
    } else if (data_type == DATA_TYPE_INT32) {
        ReshapePlainNHWC<int32_t>(input, output);
    } else {
        ReshapePlainNHWC<bfp16_struct>(input, output);
    }
    return Status();
}

// One class serves both layer types; Init tells them apart by the param record. Both are
// registered for packed and plain layouts, matching the two forward paths.
REGISTER_ARM_ACC(ArmReshapeLayerAcc, LAYER_RESHAPE);
REGISTER_ARM_LAYOUT(LAYER_RESHAPE, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_RESHAPE, DATA_FORMAT_NCHW);
REGISTER_ARM_ACC(ArmReshapeLayerAcc, LAYER_FLATTEN);
REGISTER_ARM_LAYOUT(LAYER_FLATTEN, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_FLATTEN, DATA_FORMAT_NCHW);
REGISTER_ARM_BFP16(LAYER_RESHAPE);
REGISTER_ARM_BFP16(LAYER_FLATTEN);

// Int32 is added to whatever the base class accepts, and this answer has to stay in step with
// ReshapeMovesType and the mover tables.
bool ArmReshapeLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
