#ifndef KRN_LAYER_LAYER_DATA_TYPES_H_
#define KRN_LAYER_LAYER_DATA_TYPES_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// The data types each kind is computed in by some device: one table, read by
// every layer's Init (CheckKindDataTypes) and, for the inputs the kind
// computes on, by the device check of its acceleration (KindComputesOnInput,
// AbstractLayerAcc::ComputesDataType).
//
// A kind computes its data operands in one class of type: float (float, half
// and bfloat16, which the precision rules choose between), int8, int32, or,
// for kinds that only move values, others. An entry lists the classes and
// what each operand is, in the kind's order; a kind not in the table reads
// its inputs itself.

// An operand a layer's record holds in place of an input (stored indices, a
// stored constant, a weight): the layer's inputs are the kind's other
// operands, in order, so the role of each input follows the inputs the layer
// has. `position`: its place among the kind's operands; `data_type`: the
// type its buffer holds (DATA_TYPE_AUTO: not checked); `what`: what messages
// call it ("constant", "stored indices"); `values`: its buffer, where the
// layer may hand it to the acc converted by value (StoredOperandByValue);
// `holding`: then the layer's record with the operand holding the given
// values in place of its own; `computed`: the float type the layer hands it
// over in, where the layer decides it (a Gather's stored data, gathered in
// the type its output takes), else DATA_TYPE_AUTO (StoredOperandComputedType
// decides).
struct RecordOperand {
    size_t position;
    DataType data_type;
    const char* what;
    const RawBuffer* values = nullptr;
    std::function<std::shared_ptr<LayerResource>(const RawBuffer&)> holding;
    DataType computed = DATA_TYPE_AUTO;
};

// The operand `member` of `record` at `position`, which the layer hands to
// the acc converted by value where the kind computes it in another type than
// its buffer holds.
template <typename Record>
RecordOperand StoredOperandByValue(size_t position, const Record& record, RawBuffer Record::*member,
                                   const char* what) {
    RecordOperand operand{position, (record.*member).GetDataType(), what, &(record.*member), nullptr};
    operand.holding = [&record, member](const RawBuffer& values) {
        auto copy = std::make_shared<Record>(record);
        (*copy).*member = values;
        return std::shared_ptr<LayerResource>(copy);
    };
    return operand;
}

// Whether the kind computes on input `index` (its data, not indices, dims,
// counts or a condition it reads itself) of a layer whose record holds
// `stored`.
bool KindComputesOnInput(LayerType type, size_t index, const std::vector<RecordOperand>& stored = {});

// In a layer of `type` named `name` (of type text `kind`), OK when its inputs
// and the operands its record holds (`stored`) hold the types the kind is
// computed in; else 0x1000 naming the layer, its kind, the blob or stored
// operand and its type: data of a class no device computes the kind in, data
// of two classes, indices that are not int32, or a condition that is not
// int8. A stored operand of data is computed in the data's class, or, an
// int32 one beside float data, by value where the layer hands it over so
// (`holding`); never beside quantised data, as it has no scales, and a stored
// int8 operand is plain int8.
Status CheckKindDataTypes(LayerType type, const std::string& name, const std::string& kind,
                          const std::vector<Blob*>& inputs, const std::vector<RecordOperand>& stored = {});

// The type the kind computes stored operand `operand` in, of a layer whose
// inputs CheckKindDataTypes accepts: float for an int32, half or bfloat16
// operand of data beside float data that the layer hands over by value, else
// the type its buffer holds.
DataType StoredOperandComputedType(LayerType type, const std::vector<Blob*>& inputs,
                                   const std::vector<RecordOperand>& stored, const RecordOperand& operand);

// "float", "int32", ... or "type <n>".
std::string DataTypeText(DataType type);

}  // namespace krni

#endif  // KRN_LAYER_LAYER_DATA_TYPES_H_
