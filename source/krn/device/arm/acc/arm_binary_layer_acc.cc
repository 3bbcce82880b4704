/*
 * Computes two-operand element-wise arithmetic, with broadcasting, on blobs whose channels are
 * packed in groups of four. Init and Reshape do the shape work: they pack the layer's constant,
 * list the dims of each operand and reduce them to one broadcast type. A forward then collects
 * data pointers, turns element type and operation into template arguments, and runs either the
 * direct kernels or the general path. Shapes and pointers are listed by two separate methods that
 * must keep the same operand order, since the kernels pair them by index.
 */
#include "krn/device/arm/acc/arm_binary_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Bounds the operands as well as the output, because BroadcastsTo refuses an operand of higher
// rank than the output.
constexpr int kMaxBinaryRank = 6;

// Missing trailing dims read as 1: {8} gives batch 8 and one channel, and an empty shape gives 1
// everywhere.
long DimAt(const DimsVector& dims, size_t index) {
    return index < dims.size() ? dims[index] : 1;
}

// The shape the constant broadcasts under (the record's, see ConstantDims),
// else a flat list of its values; a single value of no dims is a scalar (the
// layer gives one against a scalar input), which broadcasts to any rank.
DimsVector ConstantShape(const MultidirBroadcastLayerParam& param, const EltwiseLayerResource& resource) {
    DimsVector dims = param.ConstantDims(resource);
    // Eight values without dims become {8}, which AlignRight later puts on the last axis: {1, 1,
    // 1, 8} for an output of rank 4.
    if (dims.empty() && resource.constant.GetDataCount() != 1) {
        dims = {resource.constant.GetDataCount()};
    }
    return dims;
}

// shape with leading 1s up to rank entries (unchanged when already longer).
DimsVector AlignRight(const DimsVector& shape, size_t rank) {
    if (shape.size() >= rank) {
        return shape;
    }
    DimsVector padded;
    PadShape(static_cast<int>(rank - shape.size()), static_cast<int>(rank), padded, shape);
    return padded;
}

// Every aligned extent equals the output's or is 1, so no operand is read
// past its end.
bool BroadcastsTo(const DimsVector& shape, const DimsVector& out) {
    // Has to come before AlignRight, which returns a longer shape unchanged; the loop would then
    // compare only its leading entries.
    if (shape.size() > out.size()) {
        return false;
    }
    // Against an output of {2, 16, 8, 8}, {16, 1, 1} widens to {1, 16, 1, 1} and passes, while {2,
    // 8, 8, 8} fails at index 1 (8 is neither 16 nor 1).
    const DimsVector padded = AlignRight(shape, out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (padded[i] != out[i] && padded[i] != 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

ArmBinaryLayerAcc::~ArmBinaryLayerAcc() = default;

Status ArmBinaryLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: Binary layer needs an input and an output");
    }
    // Before the base Init: it configures constant input blobs from it.
    output_desc_ = outputs[0]->GetBlobDesc();
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16) {
        RETURN_ON_NEQ(allocateBufferParam(inputs, outputs), KRN_OK);
    }
    // allocateBufferParam tests the param too, but only float and bfloat16 outputs reach it. This
    // test covers the other types, and BuildOperandShapes relies on it for its static_cast.
    if (!dynamic_cast<MultidirBroadcastLayerParam*>(param)) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    return BuildOperandShapes(inputs, outputs);
}

Status ArmBinaryLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!dynamic_cast<MultidirBroadcastLayerParam*>(param_)) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: Binary layer needs an input and an output");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16) {
        RETURN_ON_NEQ(allocateBufferParam(inputs, outputs), KRN_OK);
    }
    // Must follow the packing: it reads packed_shape_ and takes a non-empty const_operand_ as the
    // sign that the layer has a constant.
    return BuildOperandShapes(inputs, outputs);
}

Status ArmBinaryLayerAcc::allocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<MultidirBroadcastLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    auto* resource = dynamic_cast<EltwiseLayerResource*>(resource_);
    // A layer without a constant is no error; its operands are then the input blobs alone.
    if (!resource || resource->constant.GetBytesSize() <= 0) {
        return Status();
    }
    // A constant stored without dims takes its shape from the input at every
    // shape step, and the packing follows the shape and the output's rank.
    const DimsVector shape = ConstantShape(*param, *resource);
    // A constant of {16, 1, 1} becomes {1, 16, 1, 1} at rank 4, so its 16 values land on the
    // channel axis, the one grouped by four below.
    const DimsVector padded = AlignRight(shape, outputs[0]->GetBlobDesc().dims.size());
    if (const_operand_.GetBytesSize() > 0 && padded == packed_shape_) {
        return Status();
    }
    // resource->constant itself is not reassigned, so packing again after a shape change starts
    // from the stored values, not from an already packed copy.
    RawBuffer values = resource->constant;
    if (values.GetDataType() == DATA_TYPE_HALF) {
        values = ConvertHalfHandle(values);
        values.SetDataType(DATA_TYPE_FLOAT);
    } else if (values.GetDataType() != DATA_TYPE_FLOAT) {
        // Left unpacked, the layer would silently compute x op x.
        LOGE("Error: Binary layer's constant of data type %d not supported\n", static_cast<int>(values.GetDataType()));
        return Status(KRNERR_MODEL_ERR, "Error: Binary layer's constant data type not supported");
    }
    // Checked before packing, which reads batch * channels * plane values. The leading 1s of the
    // padded shape do not change that product, so testing the unpadded shape is enough.
    if (DimsVectorUtils::CheckedCount(shape) != values.GetDataCount()) {
        LOGE("Error: Binary layer's constant holds %d values\n", values.GetDataCount());
        return Status(KRNERR_MODEL_ERR, "Error: Binary layer's constant does not match its shape");
    }
    const long batch = DimAt(padded, 0);
    const long channels = DimAt(padded, 1);
    const long plane = padded.size() > 2 ? DimsVectorUtils::Count(padded, 2) : 1;
    // One group of four per position; a one-dimensional constant keeps each
    // value in lane 0 like the blobs it meets.
    const long floats = batch * ((channels + 3) / 4 * 4) * plane;
    RawBuffer packed(static_cast<int>(floats * sizeof(float)));
    PackFloatBlob(packed.data<float>(), values.data<float>(), batch, channels, plane);
    packed.SetDataType(DATA_TYPE_FLOAT);
    if (outputs[0]->GetBlobDesc().data_type == DATA_TYPE_BFP16) {
        RawBuffer narrow(static_cast<int>(floats * sizeof(bfp16_struct)));
        // FloatConvert counts blocks of four values. The division leaves no remainder, because the
        // channel count was rounded up above.
        FloatConvert<float, bfp16_struct>(packed.data<float>(), narrow.data<bfp16_struct>(), floats / 4);
        narrow.SetDataType(DATA_TYPE_BFP16);
        packed = narrow;
    }
    // Buffer and shape are replaced together and only after the checks above have passed, so an
    // early error return leaves the earlier pair still matching each other.
    const_operand_ = packed;
    packed_shape_ = padded;
    return Status();
}

Status ArmBinaryLayerAcc::BuildOperandShapes(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    if (out_dims.size() > kMaxBinaryRank) {
        LOGE("Error: Binary layer's rank %d above 6\n", static_cast<int>(out_dims.size()));
        return Status(KRNERR_LAYER_ERR, "Error: Binary layer's rank above 6 not supported");
    }
    operand_shapes_.clear();
    operand_shapes_.reserve(4);
    auto* resource = dynamic_cast<EltwiseLayerResource*>(resource_);
    const DimsVector& first = inputs[0]->GetBlobDesc().dims;
    // With a packed constant just input 0 is used, and any further input blobs are left out of the
    // list.
    if (const_operand_.GetBytesSize() > 0 && resource) {
        const auto& param = *static_cast<MultidirBroadcastLayerParam*>(param_);
        // The order matters for operations that do not commute: with weight_input_index 0 a
        // subtraction computes constant - input, with another index input - constant.
        const bool constant_second = param.weight_input_index != 0;
        // The constant is packed at the output's rank (allocateBufferParam).
        operand_shapes_.push_back(constant_second ? first : packed_shape_);
        operand_shapes_.push_back(constant_second ? packed_shape_ : first);
    } else if (inputs.size() == 1) {
        // A lone input fills both places, so the operation becomes x op x; hard swish of one
        // tensor then takes x both as factor and as argument of the clamp.
        operand_shapes_ = {first, first};
    } else {
        for (Blob* blob : inputs) {
            const BlobDesc& desc = blob->GetBlobDesc();
            // A constant input blob is packed at the output's rank
            // (ConfigBuffer2ArmBlobDesc), whatever dims the layer gives it.
            const bool constant = constant_resource_ && constant_resource_->count(desc.name) > 0;
            operand_shapes_.push_back(constant ? AlignRight(desc.dims, out_dims.size()) : desc.dims);
        }
    }
    for (const DimsVector& shape : operand_shapes_) {
        if (!BroadcastsTo(shape, out_dims)) {
            LOGE("Error: Binary layer's operand of rank %d does not broadcast to the output\n",
                 static_cast<int>(shape.size()));
            return Status(KRNERR_LAYER_ERR, "Error: Binary layer's operand does not broadcast to the output");
        }
    }
    aligned_shapes_.clear();
    for (const DimsVector& shape : operand_shapes_) {
        aligned_shapes_.push_back(AlignRight(shape, out_dims.size()));
    }
    // Reset first, because BroadCastTypeFilter updates the value in place and a verdict from
    // earlier shapes must not carry over.
    broadcast_type_ = BroadcastTypeUnknown;
    for (size_t i = 0; i < aligned_shapes_.size(); ++i) {
        BroadCastTypeFilter(out_dims, aligned_shapes_[i], broadcast_type_);
        // The direct path reads an operand by its aligned dims; one of a
        // lower rank packed otherwise ((1, W) keeps W as channels) is
        // unpacked by its own dims on the general path.
        if (!PackedAsWidened(operand_shapes_[i], out_dims.size())) {
            broadcast_type_ = BroadcastTypeGeneral;
        }
        // General is final. Going on would let the next operand's verdict overwrite it.
        if (broadcast_type_ == BroadcastTypeGeneral) {
            break;
        }
    }
    return Status();
}

// Follows the same three cases in the same order as BuildOperandShapes, so that pointer i belongs
// to shape i; change both together. It runs on each forward and so picks up blob handles replaced
// since the last Reshape.
void ArmBinaryLayerAcc::BuildOperandPtrs(const std::vector<Blob*>& inputs) {
    operand_ptrs_.clear();
    // clear() keeps the capacity, so with up to four operands later forwards do not allocate here.
    operand_ptrs_.reserve(4);
    void* first = GetBlobHandlePtr(inputs[0]->GetHandle());
    if (const_operand_.GetBytesSize() > 0 && dynamic_cast<EltwiseLayerResource*>(resource_)) {
        const bool constant_second = static_cast<MultidirBroadcastLayerParam*>(param_)->weight_input_index != 0;
        void* constant = const_operand_.data<void>();
        operand_ptrs_.push_back(constant_second ? first : constant);
        operand_ptrs_.push_back(constant_second ? constant : first);
    } else if (inputs.size() == 1) {
        operand_ptrs_ = {first, first};
    } else {
        for (Blob* blob : inputs) {
            operand_ptrs_.push_back(GetBlobHandlePtr(blob->GetHandle()));
        }
    }
}

Status ArmBinaryLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: Binary layer needs an input and an output");
    }
    // Relies on add and hard swish being the two ends of the enum. RunType depends on this test,
    // as its default case runs hard swish: an operation added between the ends without a case of
    // its own would run as hard swish too.
    if (op_type_ < BINARY_OP_ADD || op_type_ > BINARY_OP_HARDSWISH) {
        LOGE("Error, unknown binary op_type\n");
        return Status(KRNERR_LAYER_ERR, "Error: unknown ARM binary op type");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_INT8) {
        if (op_type_ != BINARY_OP_ADD) {
            LOGE("Error, int8 binary op only support add\n");
            return Status(KRNERR_LAYER_ERR, "Error: ARM int8 binary op only supports add");
        }
        return ExecInt8(inputs, outputs);
    }
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) {
        return ArmDataTypeRefused("Binary", data_type);
    }
    // An input of another element size, or a plain blob sized for its
    // elements only, would be read past its end.
    if (outputs[0]->GetBlobDesc().data_format != DATA_FORMAT_NC4HW4) {
        return Status(KRNERR_LAYER_ERR, "Error: Binary layer needs NC4HW4 blobs");
    }
    for (Blob* blob : inputs) {
        if (blob->GetBlobDesc().data_format != DATA_FORMAT_NC4HW4) {
            return Status(KRNERR_LAYER_ERR, "Error: Binary layer needs NC4HW4 blobs");
        }
        if (blob->GetBlobDesc().data_type != data_type) {
            LOGE("Error: Binary layer's input of data type %d, output %d\n",
                 static_cast<int>(blob->GetBlobDesc().data_type), static_cast<int>(data_type));
            return Status(KRNERR_LAYER_ERR, "Error: Binary layer's inputs and output differ in data type");
        }
    }
    BuildOperandPtrs(inputs);
    // Exec indexes the shapes by pointer position, so the counts must agree; three blobs after a
    // Reshape with two are refused here. Only the count is compared, so changed dims need a new
    // Reshape.
    if (operand_ptrs_.size() != operand_shapes_.size()) {
        return Status(KRNERR_LAYER_ERR, "Error: Binary layer's operands changed since Reshape");
    }
    return data_type == DATA_TYPE_BFP16 ? RunType<bfp16_struct>(outputs) : RunType<float>(outputs);
}

// Turns the runtime op_type_ into a template argument once per forward, so the kernels know the
// operation at compile time.
template <typename T>
Status ArmBinaryLayerAcc::RunType(const std::vector<Blob*>& outputs) {
    switch (op_type_) {
        case BINARY_OP_ADD:
            return Exec<T, BINARY_OP_ADD>(outputs);
        case BINARY_OP_SUB:
            return Exec<T, BINARY_OP_SUB>(outputs);
        case BINARY_OP_MUL:
            return Exec<T, BINARY_OP_MUL>(outputs);
        case BINARY_OP_DIV:
            return Exec<T, BINARY_OP_DIV>(outputs);
        case BINARY_OP_MAX:
            return Exec<T, BINARY_OP_MAX>(outputs);
        case BINARY_OP_MIN:
            return Exec<T, BINARY_OP_MIN>(outputs);
        default:
            return Exec<T, BINARY_OP_HARDSWISH>(outputs);
    }
}

template <typename T, ArmBinaryOpType op>
Status ArmBinaryLayerAcc::Exec(const std::vector<Blob*>& outputs) {
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    T* out = reinterpret_cast<T*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    // Still unknown after BuildOperandShapes means that BroadCastTypeFilter assigned no type to
    // these shapes.
    if (broadcast_type_ == BroadcastTypeUnknown) {
        LOGE("Error: unknown broadcast type\n");
        return Status(KRNERR_LAYER_ERR, "Error: Binary layer's unknown broadcast type");
    }
    // Runs the first operand_count operands through the unpacked path. The scratch is twice the
    // output's plain element count, without channel padding: for {1, 3, 4, 4} in float, 2 * 48 * 4
    // = 384 bytes.
    const auto general = [&](size_t operand_count) -> Status {
        const size_t count = static_cast<size_t>(DimsVectorUtils::Count(out_dims));
        void* workspace = nullptr;
        RETURN_ON_NEQ(ArmAccWorkspace(context_, 2 * count * sizeof(T), 0, &workspace), KRN_OK);
        const std::vector<void*> ptrs(operand_ptrs_.begin(), operand_ptrs_.begin() + operand_count);
        // The general path gets each operand's own dims, not aligned_shapes_, because it has to
        // unpack the data the way it was packed.
        const std::vector<DimsVector> shapes(operand_shapes_.begin(), operand_shapes_.begin() + operand_count);
        BinaryGeneralBroadcast<T, op>(out, ptrs, out_dims, shapes, static_cast<T*>(workspace), alpha_, beta_);
        return Status();
    };
    // Takes all operands in one call, so the folding loop at the end is not reached.
    if (broadcast_type_ == BroadcastTypeGeneral) {
        return general(operand_ptrs_.size());
    }
    // Index 1 is valid because each case of BuildOperandShapes lists at least two operands. If {2,
    // 8, 1, 1} meets {1, 8, 4, 4} for an output of {2, 8, 4, 4}, both sides broadcast and neither
    // has the full size, so the pair goes to the general path.
    if (DimsVectorUtils::Equal(out_dims, operand_shapes_[0]) || DimsVectorUtils::Equal(out_dims, operand_shapes_[1])) {
        BinaryFunc<T, op>(out, static_cast<const T*>(operand_ptrs_[0]), static_cast<const T*>(operand_ptrs_[1]),
                          aligned_shapes_[0], aligned_shapes_[1], alpha_, beta_);
    } else {
        RETURN_ON_NEQ(general(2), KRN_OK);
    }
    // By now out holds a result of the output's full dims, so it can be the left operand under
    // out_dims. With three operands a subtraction gives (x0 - x1) - x2; with two the loop does not
    // run.
    for (size_t i = 2; i < operand_ptrs_.size(); ++i) {
        BinaryFunc<T, op>(out, out, static_cast<const T*>(operand_ptrs_[i]), out_dims, aligned_shapes_[i], alpha_,
                          beta_);
    }
    return Status();
}

bool ArmBinaryLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

Status ArmBinaryLayerAcc::ConfigBuffer2ArmBlobDesc(BlobDesc& desc) {
    // Works from the copy Init took before the base Init. Without dims in that copy there is no
    // rank to pad to, and the blob keeps its own.
    if (!output_desc_.dims.empty()) {
        desc.dims = AlignRight(desc.dims, output_desc_.dims.size());
    }
    desc.device_type = output_desc_.device_type;
    desc.data_type = output_desc_.data_type;
    // An output not resolved yet keeps the layout of the layer's data.
    if (output_desc_.data_format != DATA_FORMAT_AUTO) {
        desc.data_format = output_desc_.data_format;
    }
    return Status();
}

Status ArmBinaryLayerAcc::ExecInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

}  // namespace krni
