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
// LayerTypeText when it is a plain one; "" when the type has no text or only
// "Quantized" ones (which mark the layer as quantized when read).
std::string OwnFormatTypeText(LayerType type);

// Layer type of an ncnn layer name; LAYER_NOT_SUPPORT when unknown.
LayerType ConvertNCNNLayerType(std::string ncnn_name);

// The own-format text of a type: the first listed text that reads back as
// the type, a plain one before any "Quantized" one ("Convolution", not
// "QuantizedConvolution_nhwc"; "BiasAdd", not "QuantizedBiasAdd"), or
// "type <n>" for a type no text reads back as: how messages name a layer's
// type when no text came with it.
std::string LayerTypeText(LayerType type);

// The two tables themselves, read-only, for listing what a build can read.
const std::map<std::string, LayerType>& GetLayerTypeNameTable();
const std::map<std::string, LayerType>& GetNCNNLayerTypeNameTable();

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_TYPE_NAMES_H_
