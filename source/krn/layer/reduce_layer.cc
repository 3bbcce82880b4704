/*
 * Computes the output dims shared by the reduce kinds and rewrites the axes in the layer's own
 * record as plain indices from 0. The axes are settled first, then each is checked and marked, and
 * the output dims are written only once all of them are valid.
 */
#include "krn/layer/reduce_layer.h"

#include <set>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

ReduceLayer::ReduceLayer(LayerType type) : BaseLayer(type) {
    derives_param_ = true;
}

ReduceLayer::~ReduceLayer() = default;

Status ReduceLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<ReduceLayerParam>();
    if (!param) {
        if (!ignore_error) {
            LOGE("Error: Reduce may not support axes != 1, depend on device\n");
        }
        return Status(KRNERR_MODEL_ERR, "Error: Reduce may not support axes != 1, depend on device");
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);

    const DimsVector input_dims = input_blobs_[0]->GetBlobDesc().dims;
    const int rank = static_cast<int>(input_dims.size());
    if (param->axes.empty()) {
        param->all_reduce = 1;
    }
    // Replaces whatever axes were given, so the loop below needs no separate case for a full
    // reduction.
    if (param->all_reduce) {
        param->axes.resize(rank);
        for (int i = 0; i < rank; ++i) {
            param->axes[i] = i;
        }
    }

    DimsVector kept = input_dims;
    std::set<int> reduced;
    // Taken by reference so that the normalised axis lands in the record. The set absorbs repeats:
    // at rank 3, axes 1 and -2 are the same one.
    for (int& given : param->axes) {
        const int axis = given < 0 ? given + rank : given;
        // Normalised in the acc's record, from the model's axes at every
        // shape step.
        if (axis < 0 || axis >= rank) {
            if (!ignore_error) {
                LOGE("Error: layer param axis is invalid\n");
            }
            return Status(KRNERR_MODEL_ERR, "Error: layer param axis is invalid");
        }
        given = axis;
        kept[axis] = 1;
        reduced.insert(axis);
    }

    DimsVector output_dims;
    // For dims {2, 3, 4} and axis -1 this gives {2, 3, 1} when kept and {2, 3} when not; reducing
    // every axis without keeping them leaves empty dims.
    if (param->keep_dims) {
        output_dims = kept;
    } else {
        for (int i = 0; i < rank; ++i) {
            if (!reduced.count(i)) {
                output_dims.push_back(input_dims[i]);
            }
        }
    }
    output_blobs_[0]->GetBlobDesc().dims = output_dims;
    return Status();
}

}  // namespace krni
