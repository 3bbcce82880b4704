#include "sdk/foundation/detect_base_params.h"

namespace vqailib {

// Out of line so that the read interface and the item base have one vtable
// and type identity in the library, which dynamic_cast across modules needs.
DetectFeatureProtocol::~DetectFeatureProtocol() = default;
DetectBaseParams::~DetectBaseParams() = default;

}  // namespace vqailib
