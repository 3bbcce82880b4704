#ifndef KRN_LAYER_SCATTER_RULE_H_
#define KRN_LAYER_SCATTER_RULE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// What the scatter kinds compute on every device, by the dims of their
// operands; their layers' shape steps refuse anything else when the instance
// is made or reshaped, and the accelerations check the same rule, for an
// acceleration made on its own. Each function gives the reason, naming the
// values, or "" when every device computes the case.

// Scatter and ScatterElements: updates written along `axis` (-rank .. rank -
// 1, negative counting from the end) at their indices. Indices and updates
// have the same dims, of the data's rank, and no larger extent than the
// data's off the axis.
std::string ScatterRefusal(int axis, const DimsVector& data, const DimsVector& indices, const DimsVector& updates);

// ScatterND: the last dim of the indices holds index tuples of k entries (0 ..
// the data's rank); the updates have the indices' dims but the last, then the
// data's dims from k.
std::string ScatterNDRefusal(const DimsVector& data, const DimsVector& indices, const DimsVector& updates);

// The indices a model stores with the layer, read as int32 values by their
// dims: "" when the buffer holds them (int32, an index per element), the
// reason otherwise. The reasons of this and the two below call them stored;
// given a `blob`, the indices of a constant input of that name (the model's,
// or folded from the dims), they name it.
std::string StoredIndicesRefusal(const RawBuffer& indices, const std::string& blob = "");

// Stored indices along an axis of `extent`, read by value whatever whole-number
// width holds them: "" when each lies in -extent .. extent - 1, the reason
// naming the first outside otherwise. Expects a buffer that holds its count.
std::string StoredIndexValuesRefusal(const RawBuffer& indices, int extent, const std::string& blob = "");

// Stored index tuples (the last dim of the buffer's dims) into data of
// `data` dims: "" when each entry j lies in 0 .. data[j] - 1, the reason
// naming the first outside otherwise. Expects a buffer StoredIndicesRefusal
// and dims ScatterNDRefusal accepted.
std::string StoredIndexTuplesRefusal(const RawBuffer& indices, const DimsVector& data, const std::string& blob = "");

// How Scatter and ScatterND read their indices: one index along an axis per
// update, or index tuples.
enum class ScatterIndexing { kAlongAxis, kTuples };

// Indices of `indices` dims into data of `data` dims, read along `axis` (-rank
// .. rank - 1) or as index tuples (the indices' last dim): "" unless the dims
// alone show that no index value is valid, an addressed dim of no element with
// at least one index to place; the reason naming that dim otherwise. Every
// forward at those dims would fail, so the layer is refused when the instance
// is made or reshaped to them. Expects dims the kind's rule above accepted.
std::string EmptyIndexedAxisRefusal(ScatterIndexing indexing, const DimsVector& data, const DimsVector& indices,
                                    int axis);

// Indices known before the forward (stored with the layer, or a constant
// input `blob`), against data of `data` dims: "" when `known` is null, else
// StoredIndicesRefusal and then the values' rule of `indexing` (along `axis`,
// -rank .. rank - 1). Checked when the instance is made or reshaped, where
// indices of another type or an index outside would fail every forward at
// those dims: at dims the instance runs at, the indices' own.
std::string KnownIndexValuesRefusal(const RawBuffer* known, ScatterIndexing indexing, const DimsVector& data, int axis,
                                    const std::string& blob = "");

// Constant indices (null: none) of input `blob` that a reader reads by value,
// whole numbers of any width (HoldsIndexValues), along an axis of `extent`:
// "" when each lies in -extent .. extent - 1, else the reason naming the
// first outside, or a buffer of another type or shorter than its dims.
std::string KnownIndexValuesByValueRefusal(const RawBuffer* known, int extent, const std::string& blob);

// The rules above over a layer's operands: the data (input 0), the indices
// (input 1) and the updates (input 2), or with two inputs the data and the
// updates (input 1) and `stored`, the indices stored with the layer (null
// when there are none). The values of stored indices, or of `constant`, a
// constant indices input (null when it is none), are checked too.
std::string ScatterOperandsRefusal(const std::vector<Blob*>& inputs, const RawBuffer* stored, ScatterIndexing indexing,
                                   int axis, const RawBuffer* constant = nullptr);

// Scatter and ScatterND of `input_count` inputs: with fewer than three the
// record holds the indices (`stored`, null when it has none), the operand
// between the data and the updates, and input 1 holds the updates. None
// with three.
std::vector<RecordOperand> StoredIndicesOperand(size_t input_count, const RawBuffer* stored);

}  // namespace krni

#endif  // KRN_LAYER_SCATTER_RULE_H_
