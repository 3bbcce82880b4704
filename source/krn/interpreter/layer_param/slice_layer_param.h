#ifndef KRN_INTERPRETER_LAYER_PARAM_SLICE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SLICE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// An ncnn Slice: one input cut along `axis` into one piece per output. No
// layer runs it; the ncnn reader expands it into StridedSlice layers.
struct SliceLayerParam : public LayerParam {
    // Size of each output along `axis`, in output order; -233 takes the rest.
    std::vector<int> slices;
    // Engine axis (batch first).
    int axis = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "SliceLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SLICE_LAYER_PARAM_H_
