#ifndef KRN_INTERPRETER_NET_RESOURCE_H_
#define KRN_INTERPRETER_NET_RESOURCE_H_

#include <map>
#include <memory>
#include <set>
#include <string>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Blob name to constant data.
typedef std::map<std::string, std::shared_ptr<RawBuffer>> ConstantResource;
// Blob name to the data-change flag of a folded constant.
typedef std::map<std::string, int> ConstantResourceFlag;
typedef std::map<std::string, DimsVector> BlobShapesMap;

// The weights and constants of a model, and what constant folding learned.
// The model readers fill only layer_resources and constants.
struct NetResource {
    // Layer name (or blob name + "_scale_data_" for blob scales) to weights; an
    // entry may hold an empty pointer for a layer whose coder reads no weights.
    std::map<std::string, std::shared_ptr<LayerResource>> layer_resources;
    ConstantResource constants;
    ConstantResourceFlag constant_flags;
    // Layers whose outputs never change, or change only with the input shapes.
    std::set<std::string> const_layer_names;
    // Layers whose outputs change only when the input shapes change.
    std::set<std::string> shape_dependent_layer_names;
    BlobShapesMap blob_shapes;
    // The constant folder's minimum-shape results.
    BlobShapesMap extra_blob_shapes;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_NET_RESOURCE_H_
