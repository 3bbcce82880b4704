#ifndef KRN_LAYER_LAYER_INPUT_UTILS_H_
#define KRN_LAYER_LAYER_INPUT_UTILS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Steps the layer classes share when they read their inputs.

// A shape step reads its first `min_inputs` inputs and writes output 0; a node
// described without them gets 0x3000 "Error: layer has no input blob" or
// "Error: layer has no output blob" in place of a null access.
Status CheckShapeBlobs(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, size_t min_inputs = 1);

// How a shape step refuses what its layer cannot compute: logs "Error:
// <layer_class> <layer_name>: <reason>" unless quiet and returns 0x1000
// "<layer_class> <layer_name>: <reason>".
Status RefuseNamingLayer(const char* layer_class, const std::string& layer_name, const char* reason, bool quiet);

// Output 0 takes input 0's dims (after CheckShapeBlobs).
Status TakeFirstInputDims(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

// The constant of input `index`, or null when the layer has no such input or
// the map (which may be null) does not hold its name.
RawBuffer* FindInputConstant(const ConstantResource* constants, const std::vector<Blob*>& inputs, size_t index);

// The first value of a constant read by ReadConstantFloats: 0x1000 with
// `type_message` for a type it does not read, with `empty_message` when the
// constant holds no value.
Status ReadFirstFloat(const RawBuffer& constant, const char* type_message, const char* empty_message, float* value);

// True for an output the constant map holds in a normal run: a folded
// constant, whose memory is not allocated in forward.
bool IsFoldedConstantOutput(RuntimeMode runtime_mode, const ConstantResource* constants, Blob* output);

// Marks every output as one whose values follow the input dims alone (a
// Shape's, a Size's): allocated in forward, changing only with the dims (or
// never, as those of a constant), so the constant folder computes it at every
// shape change and readers take it as known before the forward.
void MarkOutputsKnownFromDims(const std::vector<Blob*>& outputs);

}  // namespace krni

#endif  // KRN_LAYER_LAYER_INPUT_UTILS_H_
