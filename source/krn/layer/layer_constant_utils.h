#ifndef KRN_LAYER_LAYER_CONSTANT_UTILS_H_
#define KRN_LAYER_LAYER_CONSTANT_UTILS_H_

#include <cstdint>
#include <vector>

#include "krn/core/common.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// How a layer reads the values of an input into its record (a shape, repeats,
// pads, k, sizes, a depth; bounds, an exponent, scales): one reader per class
// of value, each converting the types it names by value. A kind names, for
// each input it declares (BaseLayer::RecordValueTypes), the types of the
// reader it uses; Init refuses any other.

// What ReadInts reads: int32 as it is, int64 saturated to the int32 range.
// Whole counts and indices: a float one could hold a fraction.
const std::vector<DataType>& IntegerValueTypes();

// What ReadFloats reads: float, half and bfloat16, each exact as a float.
const std::vector<DataType>& RealValueTypes();

// The `count` elements of `type` at `data` as int32 (IntegerValueTypes);
// false, with `values` untouched, for any other type.
bool ReadInts(DataType type, const void* data, int64_t count, std::vector<int>& values);

// The `count` elements of `type` at `data` as float (RealValueTypes); false,
// with `values` untouched, for any other type.
bool ReadFloats(DataType type, const void* data, int64_t count, std::vector<float>& values);

// ReadInts and ReadFloats of a constant's elements.
bool ReadConstantInts(const RawBuffer& buffer, std::vector<int>& values);
bool ReadConstantFloats(const RawBuffer& buffer, std::vector<float>& values);

// A constant of the values and dims of one of RealValueTypes or int32 (an
// int32 beyond 2^24 rounded to the nearest float) in `type`, float, half or
// bfloat16, narrowed as the type's own conversion narrows: a stored operand
// computed by value beside data of that type. A sharing copy of any other
// buffer or type.
RawBuffer FloatConstantByValue(const RawBuffer& buffer, DataType type = DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_LAYER_LAYER_CONSTANT_UTILS_H_
