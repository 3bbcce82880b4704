#ifndef KRN_CORE_NET_STRUCTURE_QUERIES_H_
#define KRN_CORE_NET_STRUCTURE_QUERIES_H_

#include <memory>
#include <string>

#include "krn/interpreter/net_structure.h"

namespace krni {

// Questions about a model graph; all only read it.

// The first layer named exactly name, or empty.
std::shared_ptr<LayerInfo> GetLayerInfoFromName(NetStructure* net_structure, std::string name);

// True when some layer's parameters are quantized.
bool GetQuantizedInfoFromNetStructure(NetStructure* net_structure);

// True when the graph has a shape layer (type 72 or type text "Shape").
bool NeedDoConstantFolding(NetStructure* net_structure);

// Whether the first layer that reads the blob is quantized; false when none does.
bool IsQuantizedLayerFromInputName(NetStructure* net_structure, const std::string& name);

}  // namespace krni

#endif  // KRN_CORE_NET_STRUCTURE_QUERIES_H_
