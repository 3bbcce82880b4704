#ifndef KRN_INTERPRETER_LAYER_TYPE_NAMES_H_
#define KRN_INTERPRETER_LAYER_TYPE_NAMES_H_

#include <map>
#include <string>

#include "krn/core/layer_type.h"

namespace krni {

// Layer type of an own-format or second-format type text ("Convolution",
// "QuantizedConvolution", ...); LAYER_NOT_SUPPORT when the text is unknown.
// Texts compare whole and case-sensitively.
LayerType GlobalConvertLayerType(std::string type_text);

// The own-format and second-format type text of a layer type, for writers:
// LayerTypeText when that text reads back as the type without the quantized
// mark; "" otherwise (no text, or only quantized or repeated ones).
std::string OwnFormatTypeText(LayerType type);

// Layer type of an ncnn layer name; LAYER_NOT_SUPPORT when unknown.
LayerType ConvertNCNNLayerType(std::string ncnn_name);

// The own-format text of a type, the first the reader knows for it
// ("Convolution", not "QuantizedConvolution_nhwc"), or "type <n>" for a type
// without one: how messages name a layer's type when no text came with it.
std::string LayerTypeText(LayerType type);

// The two tables themselves, read-only, for listing what a build can read.
const std::map<std::string, LayerType>& GetLayerTypeNameTable();
const std::map<std::string, LayerType>& GetNCNNLayerTypeNameTable();

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_TYPE_NAMES_H_
