#ifndef KRN_INTERPRETER_LAYER_PARAM_SPLITV_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SPLITV_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct SplitVLayerParam : public LayerParam {
    // Negative: counted from the end; the layer normalises it in the acc's copy
    // of the record at every shape step.
    int axis = 1;
    // Extent of each output along `axis`, one per output.
    std::vector<int> slices;
    // False (or `slices` empty): the layer splits the axis evenly on every
    // shape inference and writes the sizes into the acc's `slices`.
    bool slices_specified = true;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "SplitVLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SPLITV_LAYER_PARAM_H_
