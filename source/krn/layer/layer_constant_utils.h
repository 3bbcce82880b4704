#ifndef KRN_LAYER_LAYER_CONSTANT_UTILS_H_
#define KRN_LAYER_LAYER_CONSTANT_UTILS_H_

#include <vector>

#include "krn/utils/raw_buffer.h"

namespace krni {

// The elements of an integer constant that a layer copies into its parameter
// record: int32 as they are, int64 saturated to the int32 range. False, with
// `values` untouched, for any other data type.
bool ReadConstantInts(const RawBuffer& buffer, std::vector<int>& values);

// The elements of a float constant; false, with `values` untouched, for any
// other data type.
bool ReadConstantFloats(const RawBuffer& buffer, std::vector<float>& values);

}  // namespace krni

#endif  // KRN_LAYER_LAYER_CONSTANT_UTILS_H_
