#include "krn/layer/layer_data_types.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "krn/core/blob_int8.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

namespace {

// Classes of data type, as bits.
constexpr unsigned kFloatClass = 1;  // float, half, bfloat16
// Int8 of a quantised layer, read by its scales.
constexpr unsigned kQuantisedClass = 2;
constexpr unsigned kInt32Class = 4;
// The unnamed four-byte word type (6) the bit shift reads like int32.
constexpr unsigned kWordClass = 8;
// Every other type (int64, ...).
constexpr unsigned kOtherClass = 16;
// Int8 values without scales: truths, or a model's own cast.
constexpr unsigned kInt8Class = 32;
constexpr unsigned kNumberClasses = kFloatClass | kQuantisedClass | kInt32Class;
// What a kind that only moves values takes: elements of any width.
constexpr unsigned kAnyClass = kNumberClasses | kInt8Class | kWordClass | kOtherClass;
constexpr unsigned kFloatClasses = kFloatClass | kQuantisedClass;
constexpr DataType kWordDataType = static_cast<DataType>(6);

unsigned DataClassOf(DataType type) {
    switch (type) {
        case DATA_TYPE_FLOAT:
        case DATA_TYPE_HALF:
        case DATA_TYPE_BFP16:
            return kFloatClass;
        case DATA_TYPE_INT8:
            return kQuantisedClass;
        case DATA_TYPE_INT32:
            return kInt32Class;
        default:
            return type == kWordDataType ? kWordClass : kOtherClass;
    }
}

unsigned DataClassOf(Blob* blob) {
    return HoldsPlainInt8(blob) ? kInt8Class : DataClassOf(blob->GetBlobDesc().data_type);
}

// A stored buffer holds no scales: its int8 values are plain.
unsigned StoredClassOf(DataType type) {
    return type == DATA_TYPE_INT8 ? kInt8Class : DataClassOf(type);
}

// Whether a kind computes a stored operand of data of class `held` beside
// data of class `data`: in the data's class, or an int32 one beside float
// data by value where the layer hands it over so. No kernel reads a stored
// operand against quantised data by scales it does not have.
bool ComputesStoredData(unsigned data, unsigned held, const RecordOperand& operand) {
    return data == held || (data == kFloatClass && held == kInt32Class && operand.holding);
}

// What a kind's operands are, one letter each, the last repeating: 'd' data
// the kind computes on (all in one class), 'i' int32 indices, 'b' an int8
// condition, '*' read by the kind itself (dims, counts, axes, or a value of
// either class). The inputs are the operands the record does not hold.
struct KindDataTypes {
    LayerType type;
    // 0: the kind converts between types (every input is its own).
    unsigned classes;
    const char* inputs;
};

// What the CPU device computes (the reference); a device that lacks a class
// refuses it when the instance is made.
const KindDataTypes kKinds[] = {
    // Int32 arithmetic of its own.
    {LAYER_ABS, kNumberClasses, "d"},
    {LAYER_NEG, kNumberClasses | kInt8Class, "d"},
    {LAYER_SIGN, kNumberClasses, "d"},
    {LAYER_FLOOR, kNumberClasses | kInt8Class, "d"},
    {LAYER_CEIL, kNumberClasses | kInt8Class, "d"},
    {LAYER_CLIP, kNumberClasses, "d"},
    {LAYER_ADD, kNumberClasses, "d"},
    {LAYER_SUB, kNumberClasses, "d"},
    {LAYER_MUL, kNumberClasses, "d"},
    {LAYER_DIV, kNumberClasses, "d"},
    {LAYER_EQUAL, kNumberClasses | kInt8Class, "d"},
    {LAYER_GREATER, kNumberClasses | kInt8Class, "d"},
    {LAYER_LESS, kNumberClasses | kInt8Class, "d"},
    {LAYER_REDUCE_SUM, kNumberClasses, "d*"},
    {LAYER_REDUCE_MEAN, kNumberClasses, "d*"},
    {LAYER_REDUCE_MAX, kNumberClasses, "d*"},
    {LAYER_REDUCE_MIN, kNumberClasses, "d*"},
    {LAYER_REDUCE_PROD, kNumberClasses, "d*"},
    {LAYER_REDUCE_L1, kNumberClasses, "d*"},
    {LAYER_REDUCE_L2, kNumberClasses, "d*"},
    {LAYER_REDUCE_LOG_SUM, kNumberClasses, "d*"},
    {LAYER_REDUCE_LOG_SUM_EXP, kNumberClasses, "d*"},
    {LAYER_REDUCE_SUM_SQUARE, kNumberClasses, "d*"},
    {LAYER_ARG_MAX_OR_MIN, kNumberClasses, "d"},
    {LAYER_TOPK, kNumberClasses, "d*"},
    {LAYER_RANGE, kFloatClass | kInt32Class, "d"},
    {LAYER_WHERE, kFloatClass | kInt32Class, "ddb"},
    // Only integer types.
    {LAYER_HISTOGRAM, kInt32Class, "d"},
    {LAYER_BITSHIFT, kInt32Class | kWordClass, "d"},
    {LAYER_AND, kQuantisedClass | kInt8Class, "d"},
    // Truths alone: a float or int32 element has no logical not.
    {LAYER_NOT, kInt8Class, "d"},
    // Layers that move values without computing with them.
    {LAYER_CONCAT, kAnyClass, "d"},
    {LAYER_SPLITING, kAnyClass, "d"},
    {LAYER_SPLITV, kAnyClass & ~kInt8Class, "d*"},
    {LAYER_FLATTEN, kAnyClass, "d*"},
    {LAYER_RESHAPE, kAnyClass, "d*"},
    {LAYER_PERMUTE, kAnyClass, "d*"},
    {LAYER_SQUEEZE, kAnyClass, "d*"},
    {LAYER_UNSQUEEZE, kAnyClass, "d*"},
    {LAYER_EXPAND, kAnyClass, "d*"},
    {LAYER_REPEAT, kAnyClass & ~kInt8Class, "d*"},
    {LAYER_PAD, kAnyClass & ~kInt8Class, "d*"},
    {LAYER_PADV2, kAnyClass & ~kInt8Class, "d*"},
    {LAYER_STRIDED_SLICE, kAnyClass, "d*"},
    {LAYER_STRIDED_SLICE_V2, kAnyClass, "d*"},
    {LAYER_SHUFFLE_CHANNEL, kAnyClass, "d*"},
    {LAYER_GATHER, kAnyClass, "*"},
    {LAYER_GATHERND, kAnyClass, "di*"},
    {LAYER_NONZERO, kAnyClass, "d"},
    // Float data at int32 indices.
    {LAYER_SCATTER, kFloatClasses, "did"},
    {LAYER_SCATTER_ND, kFloatClasses, "did"},
    {LAYER_SCATTER_ELEMENTS, kFloatClasses, "did"},
    {LAYER_ONEHOT, kFloatClass, "i*d"},
    {LAYER_ROIALIGN, kFloatClass, "ddi"},
    // Float (or quantised) data only: functions, normalisations, windows and
    // weights.
    {LAYER_RELU, kFloatClasses | kInt8Class, "d"},
    {LAYER_RELU6, kFloatClasses | kInt8Class, "d"},
    {LAYER_SIGMOID, kFloatClasses, "d"},
    {LAYER_TANH, kFloatClasses, "d"},
    {LAYER_EXP, kFloatClasses, "d"},
    {LAYER_LOG, kFloatClasses, "d"},
    {LAYER_SQRT, kFloatClasses, "d"},
    {LAYER_RSQRT, kFloatClasses, "d"},
    {LAYER_SIN, kFloatClasses, "d"},
    {LAYER_COS, kFloatClasses, "d"},
    {LAYER_TAN, kFloatClasses, "d"},
    {LAYER_ASIN, kFloatClasses, "d"},
    {LAYER_ACOS, kFloatClasses, "d"},
    {LAYER_ATAN, kFloatClasses, "d"},
    {LAYER_RECIPROCAL, kFloatClasses, "d"},
    {LAYER_SOFTPLUS, kFloatClasses, "d"},
    {LAYER_SOFTSIGN, kFloatClasses, "d"},
    {LAYER_ERF, kFloatClasses, "d"},
    {LAYER_GELU, kFloatClasses, "d"},
    {LAYER_LOGSIGMOID, kFloatClasses, "d"},
    {LAYER_ELU, kFloatClasses, "d"},
    {LAYER_SELU, kFloatClasses, "d"},
    {LAYER_HARDSIGMOID, kFloatClasses, "d"},
    {LAYER_HARDSWISH, kFloatClasses, "d"},
    {LAYER_POWER, kFloatClasses, "d"},
    {LAYER_SIGNED_MUL, kFloatClasses, "d"},
    {LAYER_SOFTMAX, kFloatClasses, "d"},
    {LAYER_LOGSOFTMAX, kFloatClasses, "d"},
    {LAYER_INVERSE, kFloatClasses, "d"},
    {LAYER_MAXIMUM, kFloatClasses, "d"},
    {LAYER_MINIMUM, kFloatClasses, "d"},
    {LAYER_SQUARED_DIFFERENCE, kFloatClasses, "d"},
    {LAYER_MATMUL, kFloatClasses, "d"},
    {LAYER_EINSUM, kFloatClasses, "d"},
    {LAYER_GRIDSAMPLE, kFloatClasses, "d"},
    {LAYER_LAYER_NORM, kFloatClasses, "d"},
    {LAYER_GROUP_NORM, kFloatClasses, "d"},
    {LAYER_INST_BATCH_NORM, kFloatClasses, "d*"},
    {LAYER_BATCH_NORM, kFloatClasses, "d*"},
    {LAYER_BATCH_NORM_EX, kFloatClasses, "d*"},
    {LAYER_SCALE, kFloatClasses, "d*"},
    {LAYER_PRELU, kFloatClasses, "d*"},
    {LAYER_NORMALIZE, kFloatClasses, "d"},
    {LAYER_LRN, kFloatClasses, "d"},
    {LAYER_PIXEL_SHUFFLE, kFloatClasses, "d"},
    {LAYER_REORG, kFloatClasses, "d"},
    {LAYER_UPSAMPLE, kFloatClasses, "d*"},
    {LAYER_POOLING, kFloatClasses | kInt8Class, "d"},
    {LAYER_POOLING_1D, kFloatClasses, "d"},
    {LAYER_POOLING_3D, kFloatClasses, "d"},
    {LAYER_CONVOLUTION, kFloatClasses, "d*"},
    {LAYER_CONVOLUTION_1D, kFloatClasses, "d*"},
    {LAYER_CONVOLUTION_3D, kFloatClasses, "d*"},
    {LAYER_DECONVOLUTION, kFloatClasses, "d*"},
    {LAYER_INNER_PRODUCT, kFloatClasses, "d*"},
    {LAYER_LSTMONNX, kFloatClasses, "d*"},
    {LAYER_BIAS_ADD, kFloatClasses, "d*"},
    {LAYER_HDRGUIDE, kFloatClasses, "d"},
    // Boxes, scores and regions: float values read as coordinates.
    {LAYER_ROIPOOLING, kFloatClasses, "dd"},
    {LAYER_DETECTION_OUTPUT, kFloatClasses, "ddd"},
    {LAYER_DETECTION_POST_PROCESS, kFloatClasses, "dd*"},
    {LAYER_NON_MAX_SUPPRESSION, kFloatClasses, "dd*"},
    // Dims only, written as float boxes.
    {LAYER_PRIOR_BOX, kFloatClasses, "d*"},
    // Dims only, or a shape.
    {LAYER_SHAPE, kNumberClasses, "*"},
    {LAYER_SIZE, kNumberClasses, "*"},
    {LAYER_CONSTANT_OF_SHAPE, kNumberClasses, "*"},
    // Type conversions.
    {LAYER_CAST, 0, "*"},
    {LAYER_REFORMAT, 0, "*"},
};

// A kind the table does not list reads its inputs itself.
const KindDataTypes kDefaultKind = {LAYER_NOT_SUPPORT, 0, "*"};

const KindDataTypes& KindEntryOf(LayerType type) {
    for (const KindDataTypes& entry : kKinds) {
        if (entry.type == type) {
            return entry;
        }
    }
    return kDefaultKind;
}

char RoleOf(const KindDataTypes& entry, size_t operand) {
    const size_t length = std::strlen(entry.inputs);
    return entry.inputs[operand < length ? operand : length - 1];
}

bool IsStored(const std::vector<RecordOperand>& stored, size_t operand) {
    return std::any_of(stored.begin(), stored.end(),
                       [operand](const RecordOperand& held) { return held.position == operand; });
}

// The role of input `index`: that of the kind's operand it is, the operands
// the record holds skipped.
char InputRoleOf(const KindDataTypes& entry, size_t index, const std::vector<RecordOperand>& stored) {
    size_t operand = 0;
    for (size_t input = 0;; ++operand) {
        if (!IsStored(stored, operand) && input++ == index) {
            return RoleOf(entry, operand);
        }
    }
}

std::string DataClassesText(unsigned classes) {
    // Int8 of either kind is named once.
    const unsigned int8 = kQuantisedClass | kInt8Class;
    const unsigned quantised = (classes & int8) == kQuantisedClass ? kQuantisedClass : 0;
    const unsigned plain = classes & kInt8Class;
    std::string text;
    for (const auto& named : {std::make_pair(kFloatClass, "float"), std::make_pair(quantised, "quantised int8"),
                              std::make_pair(plain, "int8"), std::make_pair(kInt32Class, "int32"),
                              std::make_pair(kWordClass, "type 6"), std::make_pair(kOtherClass, "other")}) {
        if (classes & named.first) {
            text += (text.empty() ? "" : " or ") + std::string(named.second);
        }
    }
    return text;
}

}  // namespace

std::string DataTypeText(DataType type) {
    const std::string text = DataTypeUtils::GetDataTypeString(type);
    return text.empty() ? "type " + std::to_string(static_cast<int>(type)) : text;
}

bool KindComputesOnInput(LayerType type, size_t index, const std::vector<RecordOperand>& stored) {
    const KindDataTypes& entry = KindEntryOf(type);
    return entry.classes != 0 && InputRoleOf(entry, index, stored) == 'd';
}

namespace {

// The first input the kind computes on, or null.
Blob* FirstDataInput(const KindDataTypes& entry, const std::vector<Blob*>& inputs,
                     const std::vector<RecordOperand>& stored) {
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i] && InputRoleOf(entry, i, stored) == 'd') {
            return inputs[i];
        }
    }
    return nullptr;
}

}  // namespace

Status CheckKindDataTypes(LayerType type, const std::string& name, const std::string& kind,
                          const std::vector<Blob*>& inputs, const std::vector<RecordOperand>& stored) {
    const KindDataTypes& entry = KindEntryOf(type);
    if (entry.classes == 0) {
        return Status();
    }
    const std::string layer = "layer " + name + " (" + kind + ")";
    Blob* first_data = nullptr;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i]) {
            continue;
        }
        const BlobDesc& desc = inputs[i]->GetBlobDesc();
        const unsigned held = DataClassOf(inputs[i]);
        const std::string holds = "blob " + desc.name + " holds " + DataTypeText(desc.data_type);
        switch (InputRoleOf(entry, i, stored)) {
            case 'i':
                if (held != kInt32Class) {
                    return Status(KRNERR_PARAM_ERR, layer + " reads int32 indices: " + holds);
                }
                break;
            case 'b':
                if ((held & (kQuantisedClass | kInt8Class)) == 0) {
                    return Status(KRNERR_PARAM_ERR, layer + " reads an int8 condition: " + holds);
                }
                break;
            case 'd':
                if ((held & entry.classes) == 0) {
                    return Status(KRNERR_PARAM_ERR,
                                  layer + " computes " + DataClassesText(entry.classes) + " data only: " + holds);
                }
                if (!first_data) {
                    first_data = inputs[i];
                } else if (DataClassOf(first_data) != held) {
                    const BlobDesc& first = first_data->GetBlobDesc();
                    return Status(KRNERR_PARAM_ERR, layer + " computes its data in one type: blob " + first.name +
                                                        " holds " + DataTypeText(first.data_type) + ", " + holds);
                }
                break;
            default:
                break;
        }
    }
    for (const RecordOperand& operand : stored) {
        if (operand.data_type == DATA_TYPE_AUTO) {
            continue;
        }
        const unsigned held = StoredClassOf(operand.data_type);
        const std::string type_text = DataTypeText(operand.data_type);
        const std::string its = "its " + std::string(operand.what) + " of type " + type_text;
        switch (RoleOf(entry, operand.position)) {
            case 'i':
                if (held != kInt32Class) {
                    return Status(KRNERR_PARAM_ERR, layer + " reads int32 indices: " + its);
                }
                break;
            case 'b':
                if ((held & (kQuantisedClass | kInt8Class)) == 0) {
                    return Status(KRNERR_PARAM_ERR, layer + " reads an int8 condition: " + its);
                }
                break;
            case 'd':
                if (first_data && !ComputesStoredData(DataClassOf(first_data), held, operand)) {
                    const BlobDesc& first = first_data->GetBlobDesc();
                    return Status(KRNERR_PARAM_ERR, layer + " computes its data in one type: blob " + first.name +
                                                        " holds " + DataTypeText(first.data_type) + ", its " +
                                                        operand.what + " " + type_text);
                }
                if (!first_data && (held & entry.classes) == 0) {
                    return Status(KRNERR_PARAM_ERR,
                                  layer + " computes " + DataClassesText(entry.classes) + " data only: " + its);
                }
                break;
            default:
                break;
        }
    }
    return Status();
}

DataType StoredOperandComputedType(LayerType type, const std::vector<Blob*>& inputs,
                                   const std::vector<RecordOperand>& stored, const RecordOperand& operand) {
    const KindDataTypes& entry = KindEntryOf(type);
    if (entry.classes == 0 || operand.data_type == DATA_TYPE_AUTO || !operand.holding ||
        RoleOf(entry, operand.position) != 'd') {
        return operand.data_type;
    }
    Blob* first_data = FirstDataInput(entry, inputs, stored);
    const unsigned held = StoredClassOf(operand.data_type);
    const bool float_data = first_data && DataClassOf(first_data) == kFloatClass;
    return float_data && (held == kInt32Class || held == kFloatClass) ? DATA_TYPE_FLOAT : operand.data_type;
}

}  // namespace krni
