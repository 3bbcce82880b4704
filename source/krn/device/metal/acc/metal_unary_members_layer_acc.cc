/*
 * Adds more one-operand layers to the family based on MetalUnaryLayerAcc. Selu, Clip and Pow build
 * their records along one path: fetch the typed parameter, fill shape and batch from the blobs,
 * copy the scalars, then make the buffer. Two local templates hold the shared steps, so these
 * classes differ in parameter type, record type, scalars and kernel name. Grid and encoder binding
 * come unchanged from the base class.
 */
#include "krn/device/metal/acc/metal_unary_members_layer_acc.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"

namespace krni {

namespace {

// The member's parameter, or a logged 0x4000 "<name> is nil".
template <typename Param>
Status UnaryMemberParam(LayerParam* layer_param, const char* name, Param** param) {
    *param = dynamic_cast<Param*>(layer_param);
    // A null layer_param and one of another type both end here, as dynamic_cast yields null for
    // either. The caller's pointer has been written by then, so it is null whenever the error is
    // returned.
    if (!*param) {
        LOGE("Error: %s is nil\n", name);
        return Status(KRNERR_MODEL_ERR, std::string(name) + " is nil");
    }
    return Status();
}

// The shape words and the batch of a member's record.
template <typename Record>
Record UnaryMemberRecord(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The scalars are left to the caller, which has to assign them before the record goes into a
    // buffer.
    Record record;
    FillMetalUnaryShape(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims, &record);
    record.batch = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 0);
    return record;
}

}  // namespace

Status MetalSeluLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    SeluLayerParam* param = nullptr;
    // Checked before any record is built, so param is never null below and a failure leaves
    // param_buffer_ untouched.
    RETURN_ON_NEQ(UnaryMemberParam(layer_param_, "SeluLayerParam", &param), KRN_OK);
    auto record = UnaryMemberRecord<MetalSeluParams>(inputs, outputs);
    record.alpha = param->alpha;
    record.gamma = param->gamma;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalSeluLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "selu";
}

Status MetalClipLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ClipLayerParam* param = nullptr;
    RETURN_ON_NEQ(UnaryMemberParam(layer_param_, "ClipLayerParam", &param), KRN_OK);
    auto record = UnaryMemberRecord<MetalClipParams>(inputs, outputs);
    record.min = param->min;
    record.max = param->max;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalClipLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "clip";
}

Status MetalPowLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    PowLayerParam* param = nullptr;
    RETURN_ON_NEQ(UnaryMemberParam(layer_param_, "PowLayerParam", &param), KRN_OK);
    auto record = UnaryMemberRecord<MetalPowParams>(inputs, outputs);
    // By the formula in the header, scale 2, shift 1 and exponent 3 turn an element of 2 into (2 *
    // 2 + 1) ^ 3 = 125.
    record.exponent = param->exponent;
    record.scale = param->scale;
    record.shift = param->shift;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalPowLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "pow";
}

// Most of these classes come from DECLARE_METAL_UNARY_ACC in the header; the last three are
// defined above. Type and class names can differ, as with LAYER_POWER and MetalPowLayerAcc. The
// NC4HW4 layout is what the inherited slice grid counts on.
REGISTER_METAL_ACC(MetalSqrtLayerAcc, LAYER_SQRT);
REGISTER_METAL_LAYOUT(LAYER_SQRT, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalSinLayerAcc, LAYER_SIN);
REGISTER_METAL_LAYOUT(LAYER_SIN, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalAsinLayerAcc, LAYER_ASIN);
REGISTER_METAL_LAYOUT(LAYER_ASIN, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalAtanLayerAcc, LAYER_ATAN);
REGISTER_METAL_LAYOUT(LAYER_ATAN, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalTanhLayerAcc, LAYER_TANH);
REGISTER_METAL_LAYOUT(LAYER_TANH, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalLogLayerAcc, LAYER_LOG);
REGISTER_METAL_LAYOUT(LAYER_LOG, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalExpLayerAcc, LAYER_EXP);
REGISTER_METAL_LAYOUT(LAYER_EXP, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalSoftplusLayerAcc, LAYER_SOFTPLUS);
REGISTER_METAL_LAYOUT(LAYER_SOFTPLUS, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalRelu6LayerAcc, LAYER_RELU6);
REGISTER_METAL_LAYOUT(LAYER_RELU6, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalSeluLayerAcc, LAYER_SELU);
REGISTER_METAL_LAYOUT(LAYER_SELU, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalClipLayerAcc, LAYER_CLIP);
REGISTER_METAL_LAYOUT(LAYER_CLIP, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalPowLayerAcc, LAYER_POWER);
REGISTER_METAL_LAYOUT(LAYER_POWER, DATA_FORMAT_NC4HW4);

}  // namespace krni
