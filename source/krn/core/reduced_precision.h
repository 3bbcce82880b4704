#ifndef KRN_CORE_REDUCED_PRECISION_H_
#define KRN_CORE_REDUCED_PRECISION_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"

namespace krni {

class AbstractDevice;
class Blob;
struct LayerInfo;
struct LayerResource;
struct NetResource;
struct NetStructure;
class RawBuffer;

// The reduced float type a precision asks of a device type for the layers
// that serve it: half at -1 and 0, bfloat16 at 2 on the packed device (0x20);
// float for every other pair. Whether the processor computes half is asked
// separately (ProcessorComputes).
DataType RequestedReducedType(DeviceType device_type, Precision precision);

// Whether the processor computes in the type: half needs half arithmetic
// (asked once per process), every other type is computed.
bool ProcessorComputes(DataType type);

// Whether the device's record of the layer type implements the reduced type:
// fp16_implemented for half, bfp16_implemented for bfloat16. False for any
// other type and without a device.
bool ImplementsReducedType(AbstractDevice* device, LayerType layer_type, DataType reduced);

// Float, half or bfloat16: the types a precision may narrow.
bool HoldsFloatValues(DataType type);

// A constant of the model (stored, or published by the constant folder) of
// half or bfloat16 values replaced by a buffer of the same values as float,
// of the same dims: such a constant holds float values stored narrow, as
// half weights do, so it takes the type step of every float blob (a layer
// computing in a reduced type narrows it again). Any other, and null, stays.
void HoldFloatValuesAsFloat(std::shared_ptr<RawBuffer>& constant);

// The data type each blob of the structure holds before the precision rules:
// a model input its declared type (float without one), a constant its data's,
// every other blob what its writer's own type step (InferOutputDataType) gives
// it from its inputs' types, as the instance will. A layer whose step fails
// (a record missing: its Init refuses it later) leaves its outputs float or
// the base rule's type. Layers the constant folder computed are skipped.
std::map<std::string, DataType> InferBlobDataTypes(const NetStructure& structure, const NetResource& resource);

// On the packed device (0x20), 0x3000 "layer <name> (<type>) has no bfloat16
// kernel on the ARM device" (or half), logged, when a non-constant input of
// the layer holds a reduced type its type does not implement: such a blob
// reached it past the reformat pass (a Cast or a Reformat of the model makes
// it), and its acceleration would fail every Forward. Reformats, which
// convert, and other devices are OK.
Status CheckReducedInputsServed(AbstractDevice* device, const LayerInfo& layer, const std::vector<Blob*>& inputs);

}  // namespace krni

#endif  // KRN_CORE_REDUCED_PRECISION_H_
