#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_UTILS_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_UTILS_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/macro.h"
#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

// Every pass starts with this: a null structure fails with 0x2000, logged
// under the calling function's name.
#define RETURN_ON_NULL_STRUCTURE(structure)                                                   \
    do {                                                                                      \
        if (!(structure)) {                                                                   \
            LOGE("Error: empty NetStructure\n");                                              \
            return ::krni::Status(::krni::KRNERR_INVALID_MODEL, "Error: empty NetStructure"); \
        }                                                                                     \
    } while (0)

namespace krni {
namespace optimizer {

// Steps the graph passes share.

// The resource, or an empty one for null.
const NetResource& ResourceOrEmpty(const NetResource* resource);

// A new Reformat layer (type 170, type text "Reformat") whose
// ReformatLayerParam carries the layer's name and the given conversion.
std::shared_ptr<LayerInfo> CreateReformatLayer(const std::string& name, DataType src_type, DataType dst_type,
                                               DataFormat src_fmt, DataFormat dst_fmt);

// Whether the layer's parameters are quantized (false without parameters).
bool IsLayerQuantized(const LayerInfo& layer);

// Whether the layer has the blob among its inputs.
bool LayerReadsBlob(const LayerInfo& layer, const std::string& blob);

// Whether a layer after position `after` reads the blob, or the blob is a
// network output: a pass that drops the blob would lose it.
bool IsBlobUsedAfter(const NetStructure& structure, const std::vector<std::shared_ptr<LayerInfo>>& layers, int after,
                     const std::string& blob);

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_UTILS_H_
