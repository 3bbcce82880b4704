#ifndef KRN_LAYER_REFORMAT_LAYER_H_
#define KRN_LAYER_REFORMAT_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Converts each input between data types or layouts; output k keeps input
// k's dims.
class ReformatLayer : public BaseLayer {
public:
    ReformatLayer();
    ~ReformatLayer() override;

    // 0x1000 "Error: layer has too few outputs" unless there is one output per input.
    Status InferOutputShape(bool ignore_error = false) override;
    // Every output takes the record's `dst_type`; 0x1000 "Error: param is nil"
    // without a ReformatLayerParam.
    Status InferOutputDataType() override;
    // One output per input at most.
    bool WritesOutputs(size_t count) const override { return count <= input_blobs_.size(); }
    // Output k is input k converted: an input of no element gives only its
    // own output none, and the others are still computed.
    bool AcceptsEmptyInput(size_t index) const override { return true; }
};

}  // namespace krni

#endif  // KRN_LAYER_REFORMAT_LAYER_H_
