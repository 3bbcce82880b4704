#ifndef KRN_INTERPRETER_LAYER_PARAM_RANGE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_RANGE_LAYER_PARAM_H_

#include <memory>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

// [start, limit) by delta. The model text carries none of the fields: the
// layer copies them from the constants behind its three inputs.
struct RangeLayerParam : public LayerParam {
    // Of start, limit, delta and the output: float or int32.
    DataType data_type = DATA_TYPE_FLOAT;
    RangeData start = MakeInt(0);
    RangeData limit = MakeInt(0);
    // The int32 bit pattern 1, whatever data_type says.
    RangeData delta = MakeInt(1);

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "RangeLayerParam"); }

private:
    static RangeData MakeInt(int value) {
        RangeData data;
        data.i = value;
        return data;
    }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_RANGE_LAYER_PARAM_H_
