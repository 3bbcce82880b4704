#ifndef KRN_INTERPRETER_NET_STRUCTURE_H_
#define KRN_INTERPRETER_NET_STRUCTURE_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// One node of the graph.
struct LayerInfo {
    LayerType type = LAYER_NOT_SUPPORT;
    // The type text as read, "Quantized" prefix included.
    std::string type_str;
    std::string name;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // Never empty after reading: a layer without a coder gets a plain LayerParam.
    std::shared_ptr<LayerParam> param;
    // Made by a graph pass where layouts or types meet, not read from the
    // model: a failure of it is one of the layer that reads its output.
    bool made_by_pass = false;
};

// The graph every model format is read into.
struct NetStructure {
    InputShapesMap input_shapes;
    // Only for formats that declare input data types.
    InputDataTypeMap input_data_types;
    std::set<std::string> outputs;
    // In the order of the model file.
    std::vector<std::shared_ptr<LayerInfo>> layers;
    // Every blob a layer consumes or produces.
    std::set<std::string> blobs;
    // Format the structure came from (the ncnn rewrites test for ncnn).
    ModelType model_type = MODEL_TYPE_KRN;
};

// Every name the structure gives a layer or a blob, its inputs among them.
std::set<std::string> NamesInUse(const NetStructure& structure);

// `base`, or `base` with the first free "_<n>" after it: a name in none of
// `taken`, which then holds it.
std::string FreshName(const std::string& base, std::set<std::string>* taken);

}  // namespace krni

#endif  // KRN_INTERPRETER_NET_STRUCTURE_H_
