#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/slice_rule.h"

namespace krni {

namespace {

Status InvalidSlice(bool quiet, const char* message) {
    if (!quiet) {
        LOGE("%s\n", message);
    }
    return Status(KRNERR_PARAM_ERR, message);
}

}  // namespace

// Slices every dim of input 0 by `begins`, `ends` and `strides` (stored
// innermost dim first) as StrideSliceWalk reads them. With a second input,
// that input's dims are the slice extents, starting at the begins.
class StrideSliceLayer : public BaseLayer {
public:
    StrideSliceLayer() : BaseLayer(LAYER_STRIDED_SLICE) {}

    Status InferOutputShape(bool quiet) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(quiet);
        auto* param = dynamic_cast<StrideSliceLayerParam*>(param_);
        if (!param) {
            return InvalidSlice(quiet, "StrideSliceLayer param is nil");
        }
        DimsVector& output_dims = output_blobs_[0]->GetBlobDesc().dims;
        output_dims.clear();
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        const DimsVector* reference = input_blobs_.size() >= 2 ? &input_blobs_[1]->GetBlobDesc().dims : nullptr;
        SliceWalk walk;
        const Status status = StrideSliceWalk(*param, input_dims, reference, &walk);
        if (status != KRN_OK) {
            if (!quiet) {
                LOGE("%s (input of %d dims)\n", status.message().c_str(), static_cast<int>(input_dims.size()));
            }
            return status;
        }
        output_dims = walk.output_dims;
        return Status();
    }
};

REGISTER_LAYER(StrideSliceLayer, LAYER_STRIDED_SLICE);

}  // namespace krni
