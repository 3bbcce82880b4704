#ifndef KRN_CORE_NET_STRUCTURE_QUERIES_H_
#define KRN_CORE_NET_STRUCTURE_QUERIES_H_

#include <memory>
#include <string>

#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

namespace krni {

// Questions about a model graph; all only read it.

// The first layer named exactly name, or empty.
std::shared_ptr<LayerInfo> GetLayerInfoFromName(NetStructure* net_structure, std::string name);

// "layer <name> (<kind>)", the words a status names a layer with: the kind
// is the type text as read, else the parameters', else the engine's text of
// the type. A Reformat, which the graph passes insert, names the blobs it
// converts: "layer <name> (Reformat of <inputs> into <outputs>)".
std::string LayerLabel(const LayerInfo& layer);

// Whether the message names the layer of that name in one of the forms the
// engine's messages use: "layer <name>", "<Kind>Layer <name>" or "name:
// <name>", the name ending at a blank, ':', ',', ')' or the message's end.
bool NamesLayer(const std::string& message, const std::string& name);

// A failure of the layer as the instance returns it: a message that does not
// name the layer already (NamesLayer) gets "<LayerLabel>: " in front; an empty one (or "OK") reads "<LayerLabel>
// failed with status 0x<code>". The code is kept; a success passes as it is.
Status StatusNamingLayer(const LayerInfo& layer, const Status& status);

// True when some layer's parameters are quantized.
bool GetQuantizedInfoFromNetStructure(NetStructure* net_structure);

// True when some layer's outputs do not change with every forward, which only
// the constant folder computes: a shape or size layer (type 72 or 312, or
// type text "Shape" or "Size"),
// or a layer of inputs that are all constants of the resource (none when it
// is null).
bool NeedDoConstantFolding(NetStructure* net_structure, const NetResource* net_resource);

// Whether the first layer that reads the blob is quantized; false when none does.
bool IsQuantizedLayerFromInputName(NetStructure* net_structure, const std::string& name);

// The data type an instance gives the network input: the declared one, else
// `undeclared` (the weights' type, GetNetResourceDataType: half for a model
// of half convolution filters).
DataType InputDataType(const NetStructure& net_structure, const std::string& input, DataType undeclared);

// Every blob a layer reads is a network input, a constant or written by an
// earlier layer, and every blob the model publishes as an output is one of
// these. Else, for the first such name in layer order (the outputs after the
// layers), logged: 0x1000 "<LayerLabel of the reader>: blob <name> is read
// but never written", or, when only the reader or a later layer writes it,
// 0x1000 "blob <name> is read by layer <layer> before it is written", or, for
// a network input declared with a type and no dims, 0x1000 "network input
// <name> is declared with no dims, and layer <layer> reads it", or, for an
// output, 0x1000 "network output <name> is written by no layer".
Status CheckEveryReadBlobIsWritten(const NetStructure& net_structure, const NetResource& net_resource);

// No two layers share a name (weights and per-layer choices are keyed by
// it). Else 0x1000 "layer <name> is named twice" for the first repeat, logged.
Status CheckEveryLayerHasItsOwnName(const NetStructure& net_structure);

// Every blob has one source: a network input, a constant the model stores or
// one layer's output (a layer naming it twice counts once). Else, for the
// first such name (the inputs first, then in layer order), logged: 0x1000
// "network input <name> is also the name of a stored constant", "blob <name> is
// written by two layers: <label> and <label>", "blob <name> is a network
// input, written by layer <layer>" or "blob <name> is a stored constant,
// written by layer <layer>". The constants are those of `net_resource` (none
// when it is null) but the outputs of the layers its folding computed, which
// it publishes as constants.
Status CheckEveryBlobHasOneWriter(const NetStructure& net_structure, const NetResource* net_resource = nullptr);

// Whether `layer` reads its input `index` as indices its kernels read by
// value, whole numbers of any width (HoldsIndexValues): a Gather's last
// input, where its record does not store the indices.
bool ReadsIndicesByValue(const LayerInfo& layer, size_t index);

// A network input a layer reads as indices (ReadsIndicesByValue) is held as
// int32 whatever type the model declares, filled by value from the mat the
// declared type calls for: no other layer may read it but as indices or for
// its dims alone (Shape, Size), and it is no network output, or they would
// read the int32 values as the declared type's. A Reformat passes its input
// on. Else, logged, 0x1000 "network input <name>, declared <type>, is read as
// indices by <label>, which holds it as int32, and as data by <label>" (or
// "..., and is a network output"), for the first such input in name order.
// An input declared int32 is read as it is held.
Status CheckIndexInputsReadOneWay(const NetStructure& net_structure);

}  // namespace krni

#endif  // KRN_CORE_NET_STRUCTURE_QUERIES_H_
