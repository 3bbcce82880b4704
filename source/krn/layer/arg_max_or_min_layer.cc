/*
 * Infers the output shape and type of the arg max or min layer. The shape step resolves the axis
 * for the current input rank, stores it in the derived param for the kernels, and drops or
 * flattens that dim. The type step then marks the output as int32, because it holds positions and
 * not input values.
 */
#include "krn/layer/arg_max_or_min_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

ArgMaxOrMinLayer::ArgMaxOrMinLayer() : BaseLayer(LAYER_ARG_MAX_OR_MIN) {
    // Needed because the shape step overwrites the axis, and a later run must start from the
    // model's value again.
    derives_param_ = true;
}

ArgMaxOrMinLayer::~ArgMaxOrMinLayer() = default;

Status ArgMaxOrMinLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<ArgMaxOrMinLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);

    DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
    const int rank = static_cast<int>(dims.size());
    // For rank 4, -1 becomes 3 and -5 becomes -1, which the check below refuses; rank 0 accepts no
    // axis.
    const int axis = param->axis < 0 ? param->axis + rank : param->axis;
    // The kernels index the input by this axis; each shape step normalises
    // the model's axis again, for the rank it meets.
    if (axis < 0 || axis >= rank) {
        return Status(KRNERR_PARAM_ERR, "Error: layer param axis is invalid");
    }
    param->axis = axis;
    // Input {2, 3, 4, 5} with axis 3 gives {2, 3, 4, 1} when dims are kept, else {2, 3, 4}. The
    // edit is on a copy, so the input blob keeps its shape.
    if (param->keep_dims) {
        dims[axis] = 1;
    } else {
        dims.erase(dims.begin() + axis);
    }
    output_blobs_[0]->GetBlobDesc().dims = dims;
    return Status();
}

Status ArgMaxOrMinLayer::InferOutputDataType() {
    BaseLayer::InferOutputDataType();
    if (!output_blobs_.empty() && output_blobs_[0]) {
        // Replaces whatever type the base step chose, so it has to run after it.
        output_blobs_[0]->GetBlobDesc().data_type = DATA_TYPE_INT32;
    }
    return Status();
}

REGISTER_LAYER(ArgMaxOrMinLayer, LAYER_ARG_MAX_OR_MIN);

}  // namespace krni
