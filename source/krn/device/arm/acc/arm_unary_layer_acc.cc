/*
 * Runs one-operand element-wise functions over blobs whose channels are packed in fours. The
 * shared base checks the blobs, turns the output dims into a number of four-lane groups and hands
 * both buffers to its operator, which owns the loop and the arithmetic. Each concrete class only
 * picks the operator in its constructor, so all control flow stays in the base. Init has to
 * succeed before DoForward, since some operators take their constants from the layer param there.
 * The registrations at the end bind every class defined here to its layer type, its layout and
 * bfloat16 support.
 */
#include "krn/device/arm/acc/arm_unary_layer_acc.h"

#include "krn/device/arm/arm_util.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

// ArmElementwiseCount relies on this to refuse blobs whose buffers have no room for the pad lanes
// that the kernels read and write.
bool IsArmPackedFormat(DataFormat format) {
    return format == DATA_FORMAT_NC4HW4 || format == DATA_FORMAT_NHWC4;
}

// Only axis 1 is rounded up to a multiple of four: {2, 5, 3, 3} gives 2 * 8 * 3 * 3 = 144. With
// fewer than two dims the whole product is multiplied by four instead, so {3} gives 12 and empty
// dims give 4. The result is therefore a multiple of four, which DoForward needs when it divides
// by four.
long ArmPackedCount(const DimsVector& dims) {
    long count = 1;
    for (size_t i = 0; i < dims.size(); ++i) {
        // A zero or negative extent makes the blob empty, and a count of 0 later becomes zero
        // groups, so the kernel loop does not run.
        if (dims[i] <= 0) {
            return 0;
        }
        count *= i == 1 ? (dims[i] + 3) / 4 * 4 : dims[i];
    }
    // A missing C still takes a whole group of four.
    return dims.size() < 2 ? count * 4 : count;
}

// The extent comes from the output, and the input may be larger but not smaller. The count is
// stored before the last comparison, so a caller must use it only when the status is OK.
Status ArmElementwiseCount(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, long* count) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer needs an input and an output");
    }
    const BlobDesc& in = inputs[0]->GetBlobDesc();
    const BlobDesc& out = outputs[0]->GetBlobDesc();
    // A plain blob is sized for its elements only, not for groups of four.
    if (!IsArmPackedFormat(in.data_format) || !IsArmPackedFormat(out.data_format)) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer needs packed blobs");
    }
    // DoForward reads and writes through one element type, so a narrower output would be overrun
    // even with matching dims.
    if (DataTypeUtils::GetBytesSize(in.data_type) != DataTypeUtils::GetBytesSize(out.data_type)) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer's input and output differ in element size");
    }
    *count = ArmPackedCount(out.dims);
    // Packed counts are compared, not raw dims, so 5 input channels cover 8 output channels: both
    // take 8 lanes.
    if (ArmPackedCount(in.dims) < *count) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer's input holds fewer values than its output");
    }
    return Status();
}

// The operator is held by the base, so the loops of the concrete classes are reached through its
// virtual Run.
ArmUnaryLayerAcc::ArmUnaryLayerAcc(std::shared_ptr<arm_unary_operator> op) : op_(std::move(op)) {}

ArmUnaryLayerAcc::~ArmUnaryLayerAcc() = default;

Status ArmUnaryLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                              const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The base goes first, and its failure returns before the operator sees the param. The
    // operator's default Init keeps the raw pointer, so the param has to outlive this layer.
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    return op_->Init(param);
}

// Keep this pair in step with the type check in DoForward and with the two Run overloads of the
// operator; a type added here alone would still be refused on each call.
bool ArmUnaryLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

Status ArmUnaryLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer needs an input and an output");
    }
    // The input's type selects the Run overload below.
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) {
        return ArmDataTypeRefused("element-wise layer", data_type);
    }
    long count = 0;
    RETURN_ON_NEQ(ArmElementwiseCount(inputs, outputs, &count), KRN_OK);
    // Without a context the fast form is used; only an explicit high precision selects the exact
    // one.
    const bool fast = !(context_ && context_->GetPrecision() == PRECISION_HIGH);
    char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    if (data_type == DATA_TYPE_FLOAT) {
        // Run takes groups, not elements: a count of 144 becomes 36 groups. The division leaves no
        // remainder because ArmPackedCount yields multiples of four.
        op_->Run(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), count / 4, fast);
    } else {
        op_->Run(reinterpret_cast<const bfp16_struct*>(src), reinterpret_cast<bfp16_struct*>(dst), count / 4, fast);
    }
    return Status();
}

// Each constructed layer gets an operator of its own, so the param or constants that Init stores
// there are not shared between instances.
#define DEFINE_ARM_UNARY_ACC(class_name, operator_name)                                     \
    class_name::class_name() : ArmUnaryLayerAcc(std::make_shared<operator_name>()) {}  \
    class_name::~class_name() = default;

// The pairs below decide what each class computes; the base cannot detect a class matched with the
// wrong operator.
DEFINE_ARM_UNARY_ACC(ArmRelu6LayerAcc, arm_relu6_operator)
DEFINE_ARM_UNARY_ACC(ArmFloorLayerAcc, arm_floor_operator)
DEFINE_ARM_UNARY_ACC(ArmCeilLayerAcc, arm_ceil_operator)
DEFINE_ARM_UNARY_ACC(ArmSigmoidLayerAcc, arm_sigmoid_operator)
DEFINE_ARM_UNARY_ACC(ArmSoftplusLayerAcc, arm_softplus_operator)
DEFINE_ARM_UNARY_ACC(ArmLogSigmoidLayerAcc, arm_logsigmoid_operator)
DEFINE_ARM_UNARY_ACC(ArmExpLayerAcc, arm_exp_operator)
DEFINE_ARM_UNARY_ACC(ArmReciprocalLayerAcc, arm_reciprocal_operator)
DEFINE_ARM_UNARY_ACC(ArmNegLayerAcc, arm_neg_operator)
DEFINE_ARM_UNARY_ACC(ArmTanhLayerAcc, arm_tanh_operator)
DEFINE_ARM_UNARY_ACC(ArmTanLayerAcc, arm_tan_operator)
DEFINE_ARM_UNARY_ACC(ArmAtanLayerAcc, arm_atan_operator)
DEFINE_ARM_UNARY_ACC(ArmSinLayerAcc, arm_sin_operator)
DEFINE_ARM_UNARY_ACC(ArmAsinLayerAcc, arm_asin_operator)
DEFINE_ARM_UNARY_ACC(ArmCosLayerAcc, arm_cos_operator)
DEFINE_ARM_UNARY_ACC(ArmAcosLayerAcc, arm_acos_operator)
DEFINE_ARM_UNARY_ACC(ArmLogLayerAcc, arm_log_operator)
DEFINE_ARM_UNARY_ACC(ArmSqrtLayerAcc, arm_sqrt_operator)
DEFINE_ARM_UNARY_ACC(ArmRsqrtLayerAcc, arm_rsqrt_operator)
DEFINE_ARM_UNARY_ACC(ArmAbsLayerAcc, arm_abs_operator)
// Elu, Selu and HardSigmoid read constants and live in their own files.

#undef DEFINE_ARM_UNARY_ACC

REGISTER_ARM_ACC(ArmRelu6LayerAcc, LAYER_RELU6);
// NC4HW4 is the one layout registered for these types, although the check in ArmElementwiseCount
// would let NHWC4 through as well.
REGISTER_ARM_LAYOUT(LAYER_RELU6, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmFloorLayerAcc, LAYER_FLOOR);
REGISTER_ARM_LAYOUT(LAYER_FLOOR, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmCeilLayerAcc, LAYER_CEIL);
REGISTER_ARM_LAYOUT(LAYER_CEIL, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmSigmoidLayerAcc, LAYER_SIGMOID);
REGISTER_ARM_LAYOUT(LAYER_SIGMOID, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmSoftplusLayerAcc, LAYER_SOFTPLUS);
REGISTER_ARM_LAYOUT(LAYER_SOFTPLUS, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmLogSigmoidLayerAcc, LAYER_LOGSIGMOID);
REGISTER_ARM_LAYOUT(LAYER_LOGSIGMOID, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmExpLayerAcc, LAYER_EXP);
REGISTER_ARM_LAYOUT(LAYER_EXP, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmReciprocalLayerAcc, LAYER_RECIPROCAL);
REGISTER_ARM_LAYOUT(LAYER_RECIPROCAL, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmNegLayerAcc, LAYER_NEG);
REGISTER_ARM_LAYOUT(LAYER_NEG, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmTanhLayerAcc, LAYER_TANH);
REGISTER_ARM_ACC(ArmTanLayerAcc, LAYER_TAN);
REGISTER_ARM_ACC(ArmAtanLayerAcc, LAYER_ATAN);
REGISTER_ARM_ACC(ArmSinLayerAcc, LAYER_SIN);
REGISTER_ARM_ACC(ArmAsinLayerAcc, LAYER_ASIN);
REGISTER_ARM_ACC(ArmCosLayerAcc, LAYER_COS);
REGISTER_ARM_ACC(ArmAcosLayerAcc, LAYER_ACOS);
REGISTER_ARM_LAYOUT(LAYER_TANH, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_TAN, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_ATAN, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_SIN, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_ASIN, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_COS, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_ACOS, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmLogLayerAcc, LAYER_LOG);
REGISTER_ARM_LAYOUT(LAYER_LOG, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmSqrtLayerAcc, LAYER_SQRT);
REGISTER_ARM_ACC(ArmRsqrtLayerAcc, LAYER_RSQRT);
REGISTER_ARM_LAYOUT(LAYER_SQRT, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_RSQRT, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmAbsLayerAcc, LAYER_ABS);
REGISTER_ARM_LAYOUT(LAYER_ABS, DATA_FORMAT_NC4HW4);
// Every layer type registered above is listed again here; a new one needs its own line in this
// list, and DoForward then serves it through the bfp16_struct overload of Run.
REGISTER_ARM_BFP16(LAYER_RELU6);
REGISTER_ARM_BFP16(LAYER_FLOOR);
REGISTER_ARM_BFP16(LAYER_CEIL);
REGISTER_ARM_BFP16(LAYER_SIGMOID);
REGISTER_ARM_BFP16(LAYER_SOFTPLUS);
REGISTER_ARM_BFP16(LAYER_LOGSIGMOID);
REGISTER_ARM_BFP16(LAYER_EXP);
REGISTER_ARM_BFP16(LAYER_RECIPROCAL);
REGISTER_ARM_BFP16(LAYER_NEG);
REGISTER_ARM_BFP16(LAYER_TANH);
REGISTER_ARM_BFP16(LAYER_TAN);
REGISTER_ARM_BFP16(LAYER_ATAN);
REGISTER_ARM_BFP16(LAYER_SIN);
REGISTER_ARM_BFP16(LAYER_ASIN);
REGISTER_ARM_BFP16(LAYER_COS);
REGISTER_ARM_BFP16(LAYER_ACOS);
REGISTER_ARM_BFP16(LAYER_LOG);
REGISTER_ARM_BFP16(LAYER_SQRT);
REGISTER_ARM_BFP16(LAYER_RSQRT);
REGISTER_ARM_BFP16(LAYER_ABS);

}  // namespace krni
