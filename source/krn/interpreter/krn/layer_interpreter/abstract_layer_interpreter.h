#ifndef KRN_INTERPRETER_KRN_LAYER_INTERPRETER_ABSTRACT_LAYER_INTERPRETER_H_
#define KRN_INTERPRETER_KRN_LAYER_INTERPRETER_ABSTRACT_LAYER_INTERPRETER_H_

#include <ostream>
#include <string>
#include <vector>

#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/krn/layer_interpreter/proto_tokens.h"
#include "krn/interpreter/krn/model_interpreter.h"
#include "krn/interpreter/krn/serializer.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// The coder of one layer type for the own and second formats: parameter
// tokens of a layer line <-> LayerParam subclass, weight records of the binary
// model <-> LayerResource subclass. Coders are stateless; one object per
// registration serves every model, from any thread.
class AbstractLayerInterpreter {
public:
    // `tokens` is the whole layer line (type text, name, counts, blob names,
    // parameters); parameters start at `start_index`. Stores a new record of
    // the coder's class in *param before reading anything (the caller owns it);
    // a coder without parameters may leave *param untouched.
    virtual Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) = 0;

    // Stores a new weight record in *resource and reads it; a coder of a layer
    // type without weights reads nothing and leaves *resource untouched.
    virtual Status InterpretResource(Deserializer& deserializer, LayerResource** resource) = 0;

    // Writes the parameter tokens in reading order, each followed by a blank.
    virtual Status SaveProto(std::ostream& output_stream, LayerParam* param) = 0;

    // Writes the weight records in reading order.
    virtual Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) = 0;

    virtual ~AbstractLayerInterpreter() = default;
};

// Logs `message` and returns it with 0x1004: how a coder refuses to save a
// record that is missing or of another class ("invalid layer param to save",
// "invalid layer res to save", ...).
Status RefuseSave(const char* message);

// OK when a record of `buffer` written by `serializer` reads back with the
// dims it has; else 0x6006 with "has <what> of dims [..], which this format
// cannot hold" (the packer puts it after the layer it names). Asked, before
// anything is written, by the coders of the buffers whose dims a layer reads:
// a binary layer's constant, a gather's stored data and indices, a scatter's
// stored indices, a matrix product's weight.
Status CheckDimsKept(const Serializer& serializer, const RawBuffer& buffer, const char* what);

// The quantisation records that follow int8 weights: an int8 record of zero
// points then a float record of scales, or a float record of scales alone, in
// which case the zero points become int8 zeros, one per scale element. A first
// record of any other type logs "invalid quantized layer Resource" and
// returns -1.
Status GetQuantizationRecords(Deserializer& deserializer, RawBuffer& zero_point, RawBuffer& scale);

// Always the first shape: zero points, then scales. Missing zero points are
// written as int8 zeros, one per scale (what the reader makes of scales
// alone); with no scales either, only the empty scale record is written, as
// an empty first record reads back as scales alone.
void PutQuantizationRecords(Serializer& serializer, const RawBuffer& zero_point, const RawBuffer& scale);

// An empty `bias` becomes float zeros, one per element of `scale` whatever
// the scale's type, as the kernels read biases as floats. A scale too large
// for that fails with 0x6005 "model content is invalid".
Status FillMissingBias(const RawBuffer& scale, RawBuffer& bias);

// Logs and returns 0x1000 "<coder_class>: invalid layer param": how a coder
// refuses a layer line that lacks a token it requires.
Status RefuseShortLine(const char* coder_class);

// File-scope registrar: creates one coder of class T and registers it under
// `type`; the last registration for a type wins.
template <typename T>
class TypeLayerInterpreterRegister {
public:
    explicit TypeLayerInterpreterRegister(LayerType type) {
        ModelInterpreter::RegisterLayerInterpreter(type, new T());
    }
};

// Inside namespace krni, at the foot of a coder's source file:
//     REGISTER_LAYER_INTERPRETER(ConvLayerInterpreter, LAYER_CONVOLUTION);
// defines krni::g_LAYER_CONVOLUTION_layer_interpreter.
#define REGISTER_LAYER_INTERPRETER(interpreter_class, layer_type) \
    TypeLayerInterpreterRegister<interpreter_class> g_##layer_type##_layer_interpreter(layer_type)

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_LAYER_INTERPRETER_ABSTRACT_LAYER_INTERPRETER_H_
