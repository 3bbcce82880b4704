#ifndef KRN_INTERPRETER_LAYER_PARAM_HISTOGRAM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_HISTOGRAM_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Output [bin_count] of int32: bin v counts the input elements equal to v.
struct HistogramLayerParam : public LayerParam {
    int bin_count = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "HistogramLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_HISTOGRAM_LAYER_PARAM_H_
