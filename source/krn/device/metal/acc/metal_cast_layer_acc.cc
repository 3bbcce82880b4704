/*
 * Converts the elements of a blob to another data type with a kernel chosen from the pair of
 * types. The target from the layer parameter is written into the output blob's descriptor, and
 * KernelName later reads both descriptors, so the types must be set before it is asked. Reshape
 * uses an empty kernel name to refuse a pair early, and Forward asks for the name again when it
 * encodes.
 */
#include "krn/device/metal/acc/metal_cast_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// The 32-bit unsigned type, which has no name among the data types.
constexpr int kCastUnsigned32 = 6;

bool CastFloatType(int type) {
    return type == DATA_TYPE_FLOAT || type == DATA_TYPE_HALF;
}

}  // namespace

MetalCastLayerAcc::~MetalCastLayerAcc() = default;

Status MetalCastLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<CastLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    // Another target code is stored unchecked here; Reshape is where an unsupported pair is turned
    // down.
    outputs[0]->GetBlobDesc().data_type = CastFloatType(param->to) ? DATA_TYPE_HALF : static_cast<DataType>(param->to);
    return Status();
}

Status MetalCastLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const MetalShape shape = GetMetalShape(inputs[0]->GetBlobDesc().dims);
    // The values are matched by position, so their order has to follow the fields of
    // MetalCastParams.
    const MetalCastParams record = {shape.batch, shape.slice, shape.size};
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalCastLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Held as int so that they compare with kCastUnsigned32, which is no named data type.
    const int from = inputs[0]->GetBlobDesc().data_type;
    const int to = outputs[0]->GetBlobDesc().data_type;
    // Equal types need no conversion, so the element size alone decides. A half input with a float
    // target lands here, because the output was made half: 2 bytes, "cast_same_bytes2". One-byte
    // types match neither size and fall through to the empty name.
    if (from == to) {
        const int bytes = DataTypeUtils::GetBytesSize(static_cast<DataType>(from));
        if (bytes == 2 || bytes == 4) {
            return bytes == 2 ? "cast_same_bytes2" : "cast_same_bytes4";
        }
    } else if (CastFloatType(from) && to == DATA_TYPE_INT32) {
        return "cast_ftype_to_int32";
    } else if (from == DATA_TYPE_INT32 && CastFloatType(to)) {
        return "cast_int32_to_ftype";
    } else if (from == DATA_TYPE_INT32 && to == kCastUnsigned32) {
        return "cast_int32_to_uint32";
    } else if (from == kCastUnsigned32 && to == DATA_TYPE_INT32) {
        return "cast_uint32_to_int32";
    }
    return "";
}

Status MetalCastLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The base goes first, so its own failure is returned before the pair of types is looked at.
    RETURN_ON_NEQ(MetalLayerAcc::Reshape(inputs, outputs), KRN_OK);
    if (!KernelName(inputs, outputs).empty()) {
        return Status();
    }
    const auto type_name = [](DataType type) {
        const std::string name = DataTypeUtils::GetDataTypeString(type);
        // A type with no name is shown by its number, so the message still tells which pair
        // failed.
        return name.empty() ? "data type " + std::to_string(type) : name;
    };
    const std::string message = "Metal Cast: " + type_name(inputs[0]->GetBlobDesc().data_type) + " to " +
                                type_name(outputs[0]->GetBlobDesc().data_type) + " is not supported";
    LOGE("%s\n", message.c_str());
    return Status(KRNERR_LAYER_ERR, message);
}

Status MetalCastLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                            MTLSize& size) {
    const MetalShape shape = GetMetalShape(inputs[0]->GetBlobDesc().dims);
    // One thread per quad of the input: [1, 6, 3, 4] gives (12, 2, 1).
    size = MTLSizeMake(shape.size, shape.slice, shape.batch);
    return Status();
}

Status MetalCastLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    MTLSize threads;
    const Status status = ComputeThreadSize(inputs, outputs, threads);
    if (status != KRN_OK) {
        // This early return never reaches EncodeDispatchAndCommit, which normally ends the
        // encoder, so it has to be ended here.
        if (encoder) {
            encoder->endEncoding();
        }
        return status;
    }
    return EncodeDispatchAndCommit(context_object, encoder, KernelName(inputs, outputs), threads, inputs, outputs);
}

REGISTER_METAL_ACC(MetalCastLayerAcc, LAYER_CAST);
REGISTER_METAL_LAYOUT(LAYER_CAST, DATA_FORMAT_NC4HW4);

}  // namespace krni
