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
// the first text the table lists for it that reads back as that type without
// the quantized mark; "" when the formats have none (e.g. an ncnn-only kind).
std::string OwnFormatTypeText(LayerType type);

// Layer type of an ncnn layer name; LAYER_NOT_SUPPORT when unknown.
LayerType ConvertNCNNLayerType(std::string ncnn_name);

// The two tables themselves, read-only, for listing what a build can read.
const std::map<std::string, LayerType>& GetLayerTypeNameTable();
const std::map<std::string, LayerType>& GetNCNNLayerTypeNameTable();

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_TYPE_NAMES_H_
