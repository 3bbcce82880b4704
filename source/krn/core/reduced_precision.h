#ifndef KRN_CORE_REDUCED_PRECISION_H_
#define KRN_CORE_REDUCED_PRECISION_H_

#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/core/status.h"

namespace krni {

class AbstractDevice;
class Blob;
struct LayerInfo;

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

// On the packed device (0x20), 0x3000 "layer <name> (<type>) has no bfloat16
// kernel on the ARM device" (or half), logged, when a non-constant input of
// the layer holds a reduced type its type does not implement: such a blob
// reached it past the reformat pass (a Cast or a Reformat of the model makes
// it), and its acceleration would fail every Forward. Reformats, which
// convert, and other devices are OK.
Status CheckReducedInputsServed(AbstractDevice* device, const LayerInfo& layer, const std::vector<Blob*>& inputs);

}  // namespace krni

#endif  // KRN_CORE_REDUCED_PRECISION_H_
