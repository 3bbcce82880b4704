#ifndef KRN_LAYER_SCATTER_LAYER_H_
#define KRN_LAYER_SCATTER_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Writes updates into a copy of input 0; output 0 takes its dims and data
// type.
class ScatterLayer : public BaseLayer {
public:
    ScatterLayer();
    ~ScatterLayer() override;

    // No indices and updates leave input 0's values in place.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }
    // An index outside the data fails the forward, also of empty data.
    bool FailsOnInputValues() const override { return true; }

    // Output 0 takes input 0's dims. 0x1000 "Error: param is nil" without a
    // ScatterLayerParam; 0x1000 "ScatterLayer <name>: <reason>" for what no
    // device scatters (ScatterOperandsRefusal along the record's axis).
    Status InferOutputShape(bool ignore_error = false) override;
    // Stored indices (StoredIndicesOperand).
    std::vector<RecordOperand> RecordOperands() const override;
};

}  // namespace krni

#endif  // KRN_LAYER_SCATTER_LAYER_H_
