/*
 * Lets a matrix inversion through only for inputs whose last two dims are 2 x 2, then gives output
 * 0 the dims of the input.
 */
#include "krn/layer/inverse_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

InverseLayer::InverseLayer() : BaseLayer(LAYER_INVERSE) {}

InverseLayer::~InverseLayer() = default;

Status InverseLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
    const size_t rank = dims.size();
    // The rank test has to come first: the rank is unsigned, so for a shorter input the index rank
    // - 2 would wrap. Leading dims are free: (5, 2, 2) passes, (2, 2, 3) does not.
    if (rank < 2 || dims[rank - 1] != 2 || dims[rank - 2] != 2) {
        const std::string reason = "an input of dims " + DimsToString(dims) +
                                   " is not supported: every device inverts 2 x 2 matrices, its last two dims";
        return RefuseNamingLayer("InverseLayer", layer_name_, reason.c_str(), ignore_error);
    }
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

REGISTER_LAYER(InverseLayer, LAYER_INVERSE);

}  // namespace krni
