#include "krn/layer/hdrguide_layer.h"

#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

namespace {

// Dim i of the input, 0 when it has none: a short input fails the checks.
int DimOrZero(const DimsVector& dims, size_t i) {
    return i < dims.size() ? dims[i] : 0;
}

}  // namespace

HdrGuideLayer::HdrGuideLayer() : BaseLayer(LAYER_HDRGUIDE) {}

HdrGuideLayer::~HdrGuideLayer() = default;

Status HdrGuideLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    if (DimOrZero(input_dims, 1) != 3) {
        if (!ignore_error) {
            LOGE("Error: HdrGuideLayer Error: invalid channel size (need to be 3)\n");
        }
        return Status(KRNERR_PARAM_ERR, "HdrGuideLayer Error: invalid channel size");
    }
    const int height = DimOrZero(input_dims, 2);
    const int width = DimOrZero(input_dims, 3);
    if (height <= 0 || width <= 0) {
        if (!ignore_error) {
            LOGE("Error: invalid height or width, is less than zero\n");
        }
        return Status(KRNERR_PARAM_ERR, "invalid height or width, is less than zero");
    }
    output_blobs_[0]->GetBlobDesc().dims = {input_dims[0], 1, height, width};
    return Status();
}

REGISTER_LAYER(HdrGuideLayer, LAYER_HDRGUIDE);

}  // namespace krni
