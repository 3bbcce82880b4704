#ifndef KRN_LAYER_CAST_LAYER_H_
#define KRN_LAYER_CAST_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Converts input 0 to the data type `to` of its CastLayerParam.
class CastLayer : public BaseLayer {
public:
    CastLayer();
    ~CastLayer() override;

    // Records input 0's data type as `from`; output 0 takes input 0's dims.
    // 0x1000 "Error: param is nil" without a CastLayerParam.
    Status InferOutputShape(bool ignore_error = false) override;
    // Every output becomes `to`. 0x1000 "Error: param is nil" without a
    // CastLayerParam, "CastLayer has invalid data type" for a `to` that names
    // no data type.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_CAST_LAYER_H_
