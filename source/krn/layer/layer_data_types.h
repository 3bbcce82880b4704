#ifndef KRN_LAYER_LAYER_DATA_TYPES_H_
#define KRN_LAYER_LAYER_DATA_TYPES_H_

#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"

namespace krni {

// The data types each kind is computed in by some device: one table, read by
// every layer's Init (CheckKindDataTypes) and, for the inputs the kind
// computes on, by the device check of its acceleration (KindComputesOnInput,
// AbstractLayerAcc::ComputesDataType).
//
// A kind computes its data inputs in one class of type: float (float, half
// and bfloat16, which the precision rules choose between), int8, int32, or,
// for kinds that only move values, others. An entry lists the classes and
// what each input is; a kind not in the table reads its inputs itself.

// Whether the kind computes on input `index` (its data, not indices, dims,
// counts or a condition it reads itself).
bool KindComputesOnInput(LayerType type, size_t index);

// In a layer of `type` named `name` (of type text `kind`), OK when its inputs
// hold the types the kind is computed in; else 0x1000 naming the layer, its
// kind, the blob and its type: data of a class no device computes the kind
// in, data inputs of two classes, indices that are not int32, or a condition
// that is not int8. `constant`: the type a constant operand of the layer's
// record is computed in, against data of its class or quantised data
// (DATA_TYPE_AUTO: none).
Status CheckKindDataTypes(LayerType type, const std::string& name, const std::string& kind,
                          const std::vector<Blob*>& inputs, DataType constant = DATA_TYPE_AUTO);

// "float", "int32", ... or "type <n>".
std::string DataTypeText(DataType type);

}  // namespace krni

#endif  // KRN_LAYER_LAYER_DATA_TYPES_H_
