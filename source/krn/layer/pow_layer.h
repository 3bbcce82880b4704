#ifndef KRN_LAYER_POW_LAYER_H_
#define KRN_LAYER_POW_LAYER_H_

#include "krn/layer/base_layer.h"
#include "krn/layer/layer_constant_utils.h"

namespace krni {

// (scale * x + shift) ^ exponent of a PowLayerParam; a constant second input
// gives the exponent. Output 0 takes input 0's dims.
class PowLayer : public BaseLayer {
public:
    PowLayer();
    ~PowLayer() override;

    // The exponent (input 1).
    std::vector<size_t> RecordValueInputs(size_t input_count) const override { return {1}; }
    std::vector<DataType> RecordValueTypes(size_t) const override { return RealValueTypes(); }
    // Returns the failure of the base step (the constant exponent); 0x1000
    // "Error: param is nil" without a PowLayerParam.
    Status InferOutputShape(bool ignore_error = false) override;
    // The single value of a constant second input becomes `exponent`
    // (ReadConstantFloats). 0x1000 for a constant of another type, of no
    // value or of more than one (after taking the first).
    Status FillLayerParamWithConstantResource() override;
};

}  // namespace krni

#endif  // KRN_LAYER_POW_LAYER_H_
