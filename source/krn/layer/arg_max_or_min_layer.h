#ifndef KRN_LAYER_ARG_MAX_OR_MIN_LAYER_H_
#define KRN_LAYER_ARG_MAX_OR_MIN_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// The int32 index of the extreme value along one axis of input 0.
class ArgMaxOrMinLayer : public BaseLayer {
public:
    ArgMaxOrMinLayer();
    ~ArgMaxOrMinLayer() override;

    // Normalises a negative `axis` in the acc's record; the axis is kept with extent
    // 1 or removed. 0x1000 "Error: param is nil" without an
    // ArgMaxOrMinLayerParam, "Error: layer param axis is invalid" for an axis
    // outside the rank.
    Status InferOutputShape(bool ignore_error = false) override;
    // Output 0 becomes int32.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_ARG_MAX_OR_MIN_LAYER_H_
