#ifndef KRN_INTERPRETER_LAYER_PARAM_REFORMAT_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_REFORMAT_LAYER_PARAM_H_

#include <memory>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Conversion of one blob between data types and layouts. The layouts are
// never read from a model: the graph passes that insert the layer set them.
struct ReformatLayerParam : public LayerParam {
    DataType src_type = DATA_TYPE_AUTO;
    DataType dst_type = DATA_TYPE_AUTO;
    DataFormat src_fmt = DATA_FORMAT_AUTO;
    DataFormat dst_fmt = DATA_FORMAT_AUTO;
    // Chosen by a device acceleration when it is set up; never stored in a model.
    int reformat_type = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ReformatLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_REFORMAT_LAYER_PARAM_H_
