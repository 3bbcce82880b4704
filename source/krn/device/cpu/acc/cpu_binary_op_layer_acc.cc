/*
 * Turns a layer's blobs into operand pointers and shapes, validates them, and passes them on to an
 * element-wise kernel. In the shared frame, InitWithFloatConstant prepares the constant of a
 * single-input layer, and Forward later pairs it with the blob, checks types, size and
 * broadcasting, then calls the kind's Calculate. Equal and where take no constant: they gather
 * their operands through CollectOperands and choose the kernel themselves. Every check comes
 * before the kernel call, so a refused layer leaves its output unwritten.
 */
#include "krn/device/cpu/acc/cpu_binary_op_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_binary_kernels.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

CpuBinaryOpLayerAcc::~CpuBinaryOpLayerAcc() = default;

Status CpuBinaryOpLayerAcc::InitWithFloatConstant(LayerType type, Context* context, LayerParam* param,
                                                  LayerResource* resource, const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    // A single input blob means the second operand is the layer's constant. With two or more blobs
    // no constant takes part, and the resource is passed on unchanged.
    if (inputs.size() == 1) {
        RETURN_ON_NEQ(ConvertToFloatResource(type, resource, &float_resource_), KRN_OK);
        // The base receives a bare pointer, so float_resource_ must hold the converted object for
        // as long as the layer may run.
        resource = float_resource_.get();
    }
    return CpuLayerAcc::Init(context, param, resource, inputs, outputs);
}

// Nothing is cached per shape; Forward reads the dims afresh on each run.
Status CpuBinaryOpLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuBinaryOpLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<MultidirBroadcastLayerParam*>(param_);
    if (!param) {
        LOGE("Error: CpuBinaryOpLayerAcc layer param is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: CpuBinaryOpLayerAcc layer param is nil");
    }
    // A null result is acceptable when there are two or more input blobs; only the single-input
    // case goes on to use the resource.
    auto* resource = dynamic_cast<EltwiseLayerResource*>(resource_);
    if (!((inputs.size() == 1 && resource) || inputs.size() >= 2) || outputs.empty()) {
        LOGE("Error: CpuBinaryLayerAcc invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "CpuBinaryLayerAcc invalid inputs count");
    }
    Blob* output = outputs[0];
    // Operands are read in one element type.
    for (Blob* blob : inputs) {
        // Without this, a kernel chosen by one operand's type would misread the others.
        if (blob->GetBlobDesc().data_type != inputs[0]->GetBlobDesc().data_type) {
            LOGE("Error: CpuBinaryLayerAcc operands differ in data type\n");
            return Status(KRNERR_MODEL_ERR, "Error: CpuBinaryLayerAcc operands differ in data type");
        }
    }

    std::vector<void*> input_ptrs;
    std::vector<DimsVector> input_shapes;
    if (inputs.size() == 1) {
        // A constant shorter than its shape would be read past its end.
        const DimsVector constant_dims = param->ConstantDims(*resource);
        // The element size comes from the input blob, because the constant is read in that type. A
        // float blob with constant dims {1, 8, 1, 1} needs 8 * 4 = 32 bytes, so a constant of 4
        // floats (16 bytes) is refused. The count is widened to 64 bits before the multiplication
        // so that the byte total does not overflow an int.
        const int64_t needed = int64_t(DimsVectorUtils::Count(constant_dims)) *
                               DataTypeUtils::GetBytesSize(inputs[0]->GetBlobDesc().data_type);
        if (resource->constant.GetBytesSize() < needed) {
            LOGE("Error: CpuBinaryLayerAcc constant holds fewer values than its shape\n");
            return Status(KRNERR_LAYER_ERR, "CpuBinaryLayerAcc constant holds fewer values than its shape");
        }
        void* blob_data     = BlobData<void>(inputs[0]);
        void* constant_data = resource->constant.data<void>();
        const DimsVector& blob_dims = inputs[0]->GetBlobDesc().dims;
        // Order matters to kinds such as sub, div and less. Index 0 puts the constant on the left
        // (constant - blob); any other value puts it on the right (blob - constant).
        if (param->weight_input_index != 0) {
            input_ptrs   = {blob_data, constant_data};
            input_shapes = {blob_dims, constant_dims};
        } else {
            input_ptrs   = {constant_data, blob_data};
            input_shapes = {constant_dims, blob_dims};
        }
    } else {
        for (Blob* blob : inputs) {
            input_ptrs.push_back(BlobData<void>(blob));
            input_shapes.push_back(blob->GetBlobDesc().dims);
        }
    }
    // Calculate and its kernels rely on this check, so it must stay ahead of the call.
    Status status = CheckBroadcastOperands(input_shapes, output->GetBlobDesc().dims);
    if (status != KRN_OK) {
        LOGE("Error: %s\n", status.message().c_str());
        return status;
    }
    return Calculate(inputs, input_ptrs, input_shapes, output);
}

namespace {

// Operands of equal and where: every input blob, checked against the output.
Status CollectOperands(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, size_t count,
                       std::vector<void*>* ptrs, std::vector<DimsVector>* shapes) {
    // The count must match exactly: 2 for equal, 3 for where, whose last operand is the condition
    // and may differ in type from x and y.
    if (inputs.size() != count || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "CpuBinaryLayerAcc invalid inputs count");
    }
    for (Blob* blob : inputs) {
        // x and y (and both sides of equal) are read in one element type.
        if (blob != inputs.back() || count == 2) {
            if (blob->GetBlobDesc().data_type != inputs[0]->GetBlobDesc().data_type) {
                LOGE("Error: operands differ in data type\n");
                return Status(KRNERR_MODEL_ERR, "Error: CpuBinaryLayerAcc operands differ in data type");
            }
        }
        ptrs->push_back(BlobData<void>(blob));
        shapes->push_back(blob->GetBlobDesc().dims);
    }
    // Where's condition is included, so it too must broadcast to the output's dims.
    Status status = CheckBroadcastOperands(*shapes, outputs[0]->GetBlobDesc().dims);
    if (status != KRN_OK) {
        LOGE("Error: %s\n", status.message().c_str());
    }
    return status;
}

}  // namespace

Status CpuEqualLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuEqualLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::vector<void*> ptrs;
    std::vector<DimsVector> shapes;
    RETURN_ON_NEQ(CollectOperands(inputs, outputs, 2, &ptrs, &shapes), KRN_OK);
    void* out             = BlobData<void>(outputs[0]);
    const DimsVector dims = outputs[0]->GetBlobDesc().dims;
    const DataType type   = inputs[0]->GetBlobDesc().data_type;
    // The operands' type picks the kernel, as the result is one byte per element whatever was
    // compared.
    if (type == DATA_TYPE_INT32) {
        CPU_COMPARE<int>(ptrs, shapes, out, dims, [](int a, int b) -> char { return a == b; });
    } else if (type == DATA_TYPE_INT8) {
        CPU_COMPARE<int8_t>(ptrs, shapes, out, dims, [](int8_t a, int8_t b) -> char { return a == b; });
    } else if (type == DATA_TYPE_FLOAT) {
        // Float equality is by value, not by bits: 0.0 equals -0.0, and NaN does not equal itself.
        CPU_COMPARE<float>(ptrs, shapes, out, dims, [](float a, float b) -> char { return a == b; });
    } else {
        LOGE("Error: CpuEqualLayerAcc don't support data type: %d\n", type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuEqualLayerAcc don't support data type");
    }
    return Status();
}

Status CpuWhereLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuWhereLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::vector<void*> ptrs;
    std::vector<DimsVector> shapes;
    RETURN_ON_NEQ(CollectOperands(inputs, outputs, 3, &ptrs, &shapes), KRN_OK);
    const DataType type = outputs[0]->GetBlobDesc().data_type;
    const DataType x_type = inputs[0]->GetBlobDesc().data_type;
    // Both x and the output must have 4-byte elements, since the selection below moves whole int
    // words. y needs no test of its own because CollectOperands has matched its type to x.
    if ((type != DATA_TYPE_FLOAT && type != DATA_TYPE_INT32) || (x_type != DATA_TYPE_FLOAT && x_type != DATA_TYPE_INT32)) {
        LOGE("Error: CpuWhereLayerAcc don't support data type: %d\n", type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuWhereLayerAcc don't support data type");
    }
    // Words are copied unchanged, so float and int32 are served alike.
    CPU_SELECT(ptrs, shapes, BlobData<void>(outputs[0]), outputs[0]->GetBlobDesc().dims,
               [](int x, int y, char condition) { return condition != 0 ? x : y; });
    return Status();
}

// These two have no constant to convert, so they are registered without an Init of their own.
REGISTER_CPU_ACC(CpuEqualLayerAcc, LAYER_EQUAL);
REGISTER_CPU_ACC(CpuWhereLayerAcc, LAYER_WHERE);

}  // namespace krni
