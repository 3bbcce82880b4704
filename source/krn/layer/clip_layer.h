#ifndef KRN_LAYER_CLIP_LAYER_H_
#define KRN_LAYER_CLIP_LAYER_H_

#include "krn/layer/base_layer.h"
#include "krn/layer/layer_constant_utils.h"

namespace krni {

// max(min, min(x, max)) with the bounds of a ClipLayerParam, which constant
// second and third inputs replace. Output 0 takes input 0's dims.
class ClipLayer : public BaseLayer {
public:
    ClipLayer();
    ~ClipLayer() override;

    // The bounds (inputs 1 and 2).
    std::vector<size_t> RecordValueInputs(size_t input_count) const override { return {1, 2}; }
    // By value: an int32 bound past 2^24 has no exact float.
    std::vector<DataType> RecordValueTypes(size_t) const override { return RealValueTypes(); }
    // 0x1000 "Error: param is nil" without a ClipLayerParam.
    Status InferOutputShape(bool ignore_error = false) override;
    // The first value of a constant on input 1 becomes `min`, on input 2
    // `max` (ReadConstantFloats); other inputs leave the bounds. 0x1000 for a
    // constant of another type or of no value.
    Status FillLayerParamWithConstantResource() override;
};

}  // namespace krni

#endif  // KRN_LAYER_CLIP_LAYER_H_
