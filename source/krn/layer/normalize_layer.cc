/*
 * Adds the Normalize record check to the across-channels shape step. The base step runs first, so
 * its failure is the one returned, and only then is the record tested by NormalizeFaultOf.
 */
#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/normalize_rule.h"
#include "krn/layer/same_shape_layer.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

NormalizeLayer::NormalizeLayer() : AcrossChannelsLayer(LAYER_NORMALIZE, "NormalizeLayer") {}

NormalizeLayer::~NormalizeLayer() = default;

Status NormalizeLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(AcrossChannelsLayer::InferOutputShape(ignore_error), KRN_OK);
    const auto* param = dynamic_cast<const NormalizeLayerParam*>(param_);
    if (!param) {
        return Status();
    }
    const NormalizeFault fault = NormalizeFaultOf(*param);
    if (fault == NormalizeFault::kNone) {
        return Status();
    }
    // The fault text carries the record's own value, so a p of 3 is reported as "p 3 is not
    // supported".
    return RefuseNamingLayer(layer_class_, layer_name_, NormalizeFaultText(fault, *param).c_str(), ignore_error);
}

REGISTER_LAYER(NormalizeLayer, LAYER_NORMALIZE);

}  // namespace krni
