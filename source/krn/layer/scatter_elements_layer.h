#ifndef KRN_LAYER_SCATTER_ELEMENTS_LAYER_H_
#define KRN_LAYER_SCATTER_ELEMENTS_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Writes updates along one axis into a copy of input 0; output 0 takes its
// dims and is float.
class ScatterElementsLayer : public BaseLayer {
public:
    ScatterElementsLayer();
    ~ScatterElementsLayer() override;

    // No indices and updates leave input 0's values in place.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }
    // An index outside the data fails the forward, also of empty data.
    bool FailsOnInputValues() const override { return true; }

    // Output 0 takes input 0's dims. 0x1000 "Error: param is nil" without a
    // ScatterElementsLayerParam; 0x1000 "ScatterElementsLayer <name>:
    // <reason>" without the three inputs or for what no device scatters
    // (ScatterRefusal along the record's axis, -rank .. rank - 1).
    Status InferOutputShape(bool ignore_error = false) override;
    // Output 0 becomes float, also when the base rule fails; its status is returned.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_SCATTER_ELEMENTS_LAYER_H_
