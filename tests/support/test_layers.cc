/*
 * Implements small layers with results a test can work out by hand: element-wise ones that keep
 * the shape, and one that outputs its input's dims. The layer classes settle output shape and data
 * type, and the accelerators then compute into blobs of that type. Element access goes through
 * float, so one loop serves float, half and bfloat16, even with different types on each side.
 * RegisterTestLayers ties layers and accelerators to their type numbers and must run before a
 * network uses them.
 */
#include "test_layers.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/device/cpu/cpu_device.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/half.h"

namespace nimbo_test {

namespace {

// Element i of a float-like blob widened to float.
float ReadElement(krni::Blob* blob, int64_t i) {
    // Anything that is not half or bfloat16 is read as float, an integer blob included, so callers
    // check IsFloatLike first.
    switch (blob->GetBlobDesc().data_type) {
        case krni::DATA_TYPE_HALF:
            return krni::BlobData<half_float::half>(blob)[i];
        case krni::DATA_TYPE_BFP16:
            return krni::BlobData<krni::bfp16_t>(blob)[i];
        default:
            return krni::BlobData<float>(blob)[i];
    }
}

// Counterpart of ReadElement, with the same rule for other types. Storing to the 16-bit types
// narrows the float, so a value may lose precision here.
void WriteElement(krni::Blob* blob, int64_t i, float value) {
    switch (blob->GetBlobDesc().data_type) {
        case krni::DATA_TYPE_HALF:
            krni::BlobData<half_float::half>(blob)[i] = value;
            break;
        case krni::DATA_TYPE_BFP16:
            krni::BlobData<krni::bfp16_t>(blob)[i] = value;
            break;
        default:
            krni::BlobData<float>(blob)[i] = value;
    }
}

bool IsFloatLike(krni::DataType type) {
    return type == krni::DATA_TYPE_FLOAT || type == krni::DATA_TYPE_HALF || type == krni::DATA_TYPE_BFP16;
}

// Elements of the blob's memory on the ARM device, pad lanes included.
int64_t ArmElementCount(krni::Blob* blob) {
    // Asks a temporary ARM device for the memory size of the descriptor, because the product of
    // the dims would leave out the padding of a packed layout.
    krni::ArmDevice device(krni::DEVICE_ARM);
    return device.Calculate(blob->GetBlobDesc()).dims[0];
}

// Output 0 = input 0 + 1 over every element of the blobs' layout.
class ArmAddOneLayerAcc : public krni::ArmLayerAcc {
protected:
    krni::Status DoForward(const std::vector<krni::Blob*>& inputs, const std::vector<krni::Blob*>& outputs) override {
        if (inputs.empty() || outputs.empty()) {
            return krni::Status(krni::KRNERR_LAYER_ERR, "test layer needs one input and one output");
        }
        krni::Blob* input = inputs[0];
        krni::Blob* output = outputs[0];
        // Data types may differ, since each element passes through float, but the formats must
        // match: index i has to mean the same position in both blobs.
        if (!IsFloatLike(input->GetBlobDesc().data_type) || !IsFloatLike(output->GetBlobDesc().data_type) ||
            input->GetBlobDesc().data_format != output->GetBlobDesc().data_format) {
            return krni::Status(krni::KRNERR_LAYER_ERR, "arm test layer needs float-like blobs of one layout");
        }
        // Bounded by the smaller blob. The loop does not tell padding from data, so pad lanes are
        // raised by one too.
        const int64_t count = std::min(ArmElementCount(input), ArmElementCount(output));
        for (int64_t i = 0; i < count; ++i) {
            WriteElement(output, i, ReadElement(input, i) + 1.0f);
        }
        return krni::Status();
    }
};

}  // namespace

krni::Status SameShapeTestLayer::InferOutputShape(bool ignore_error) {
    // The base runs first, and a failure leaves before the output's dims are touched.
    krni::Status status = krni::BaseLayer::InferOutputShape(ignore_error);
    if (status != krni::KRN_OK) {
        return status;
    }
    if (!input_blobs_.empty() && !output_blobs_.empty()) {
        output_blobs_[0]->GetBlobDesc().dims = input_blobs_[0]->GetBlobDesc().dims;
    }
    return krni::Status();
}

// Has nothing to prepare: Forward takes element counts from the blobs on each run, so a new shape
// needs no stored state.
krni::Status CpuElementwiseTestAcc::Reshape(const std::vector<krni::Blob*>& inputs,
                                           const std::vector<krni::Blob*>& outputs) {
    return krni::Status();
}

krni::Status CpuElementwiseTestAcc::Forward(const std::vector<krni::Blob*>& inputs,
                                           const std::vector<krni::Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return krni::Status(krni::KRNERR_LAYER_ERR, "test layer needs one input and one output");
    }
    krni::Blob* input = inputs[0];
    krni::Blob* output = outputs[0];
    // Must come before any element access, because ReadElement and WriteElement would treat other
    // types as float.
    if (!IsFloatLike(input->GetBlobDesc().data_type) || !IsFloatLike(output->GetBlobDesc().data_type)) {
        return krni::Status(krni::KRNERR_LAYER_ERR, "test layer supports float, half and bfloat16 only");
    }
    if (!input->GetHandle().base || !output->GetHandle().base) {
        return krni::Status(krni::KRNERR_LAYER_ERR, "test layer blob has no memory");
    }
    // Over the elements both hold.
    const int64_t count = std::min(krni::BlobElementCount(input), krni::BlobElementCount(output));
    for (int64_t i = 0; i < count; ++i) {
        // Apply sees and returns plain float whatever the blobs hold, so an element function needs
        // no code per data type. Input is read before output is written at each index, so both may
        // share memory when their types are the same size.
        WriteElement(output, i, Apply(ReadElement(input, i)));
    }
    return krni::Status();
}

krni::Status HalfAddOneLayer::InferOutputDataType() {
    // Comes first so that the base cannot replace the half type set below; if it fails, the output
    // types are left as it left them.
    RETURN_ON_NEQ(krni::BaseLayer::InferOutputDataType(), krni::KRN_OK);
    for (krni::Blob* output : output_blobs_) {
        output->GetBlobDesc().data_type = krni::DATA_TYPE_HALF;
    }
    return krni::Status();
}

ShapeTestLayer::ShapeTestLayer() : krni::BaseLayer(kShapeTestLayerType) {}

krni::Status ShapeTestLayer::InferOutputShape(bool ignore_error) {
    krni::BaseLayer::InferOutputShape(ignore_error);
    if (!input_blobs_.empty() && !output_blobs_.empty()) {
        // The output is a vector with one entry per input dimension: an input of {1, 3, 224, 224}
        // gives dims {4}, whatever the sizes are.
        output_blobs_[0]->GetBlobDesc().dims = {static_cast<int>(input_blobs_[0]->GetBlobDesc().dims.size())};
    }
    return krni::Status();
}

krni::Status ShapeTestLayer::InferOutputDataType() {
    krni::BaseLayer::InferOutputDataType();
    if (!output_blobs_.empty()) {
        // Must agree with Forward in the accelerator below, which refuses an output of another
        // type.
        output_blobs_[0]->GetBlobDesc().data_type = krni::DATA_TYPE_INT32;
    }
    for (krni::Blob* blob : output_blobs_) {
        // Or-ing adds the two flags and keeps those the blob already had. Every output gets them,
        // though only output 0 gets the integer type.
        blob->SetFlag(blob->GetFlag() | krni::DATA_FLAG_ALLOCATE_IN_FORWARD | krni::DATA_FLAG_CHANGE_IF_SHAPE_DIFFER);
    }
    return krni::Status();
}

krni::Status CpuShapeTestLayerAcc::Reshape(const std::vector<krni::Blob*>& inputs,
                                          const std::vector<krni::Blob*>& outputs) {
    return krni::Status();
}

krni::Status CpuShapeTestLayerAcc::Forward(const std::vector<krni::Blob*>& inputs,
                                          const std::vector<krni::Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return krni::Status(krni::KRNERR_LAYER_ERR, "test layer needs one input and one output");
    }
    krni::Blob* output = outputs[0];
    const krni::DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    // Checked at run time because the copy below writes one int32 per input dimension with no
    // bound of its own. A larger output is accepted, and its extra elements are left as they were.
    if (output->GetBlobDesc().data_type != krni::DATA_TYPE_INT32 || !output->GetHandle().base ||
        krni::BlobElementCount(output) < static_cast<int64_t>(dims.size())) {
        return krni::Status(krni::KRNERR_LAYER_ERR, "shape test layer output cannot hold the dims");
    }
    // Writes the sizes themselves, so {1, 3, 224, 224} is stored as those four integers.
    std::copy(dims.begin(), dims.end(), krni::BlobData<int32_t>(output));
    return krni::Status();
}

void RegisterTestLayers() {
    static std::once_flag once;
    // Each registrar acts when constructed and is not used again, so locals are enough. Running
    // once keeps repeated calls from different tests from registering the same types again.
    std::call_once(once, [] {
        krni::TypeLayerRegister<krni::TypeLayerCreator<AddOneLayer>> add_one(kAddOneLayerType);
        krni::CpuTypeLayerAccRegister<krni::TypeLayerAccCreator<CpuAddOneLayerAcc>> add_one_acc(kAddOneLayerType);
        krni::TypeLayerRegister<krni::TypeLayerCreator<HalfAddOneLayer>> half_add_one(kHalfAddOneLayerType);
        // Shares the accelerator of the plain add-one layer: WriteElement follows the output
        // blob's type, so the half output needs no code of its own.
        krni::CpuTypeLayerAccRegister<krni::TypeLayerAccCreator<CpuAddOneLayerAcc>> half_add_one_acc(
            kHalfAddOneLayerType);
        krni::TypeLayerRegister<krni::TypeLayerCreator<ShapeTestLayer>> shape(kShapeTestLayerType);
        krni::CpuTypeLayerAccRegister<krni::TypeLayerAccCreator<CpuShapeTestLayerAcc>> shape_acc(
            kShapeTestLayerType);
        krni::TypeLayerRegister<krni::TypeLayerCreator<PackedAddOneLayer>> packed(kPackedAddOneLayerType);
        krni::CpuTypeLayerAccRegister<krni::TypeLayerAccCreator<CpuAddOneLayerAcc>> packed_acc(
            kPackedAddOneLayerType);
        // Only the plain and packed add-one types get an ARM accelerator here; the half and shape
        // types are registered for the CPU alone.
        krni::ArmTypeLayerAccRegister<ArmAddOneLayerAcc> arm_add_one(kAddOneLayerType);
        krni::ArmTypeLayerLayoutRegister arm_add_one_layout(
            kAddOneLayerType, krni::ArmAppendImplementedLayout(kAddOneLayerType, krni::DATA_FORMAT_NCHW));
        krni::ArmTypeLayerAccRegister<ArmAddOneLayerAcc> arm_packed(kPackedAddOneLayerType);
        // The same accelerator is declared for NC4HW4 here and for NCHW above. It can serve both
        // because it walks memory in order and only asks that input and output share a format.
        krni::ArmTypeLayerLayoutRegister arm_packed_layout(
            kPackedAddOneLayerType, krni::ArmAppendImplementedLayout(kPackedAddOneLayerType, krni::DATA_FORMAT_NC4HW4));
    });
}

}  // namespace nimbo_test
