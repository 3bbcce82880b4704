#include <algorithm>
#include <cstdint>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/layer_creator.h"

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
// innermost dim first). With a second input, that input's dims are the slice
// extents, starting at the begins.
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
        const size_t rank = input_dims.size();
        if (param->begins.size() != rank || param->ends.size() != rank || param->strides.size() != rank) {
            if (!quiet) {
                LOGE("StrideSliceLayer param got wrong size: input dims size: %ld\n", static_cast<long>(rank));
            }
            return Status(KRNERR_PARAM_ERR, "StrideSliceLayer param got wrong size");
        }
        // The extent rule divides by the stride.
        if (std::find(param->strides.begin(), param->strides.end(), 0) != param->strides.end()) {
            return InvalidSlice(quiet, "StrideSliceLayer param is invalid");
        }
        // Outermost dim first.
        const std::vector<int> begins(param->begins.rbegin(), param->begins.rend());
        std::vector<int> ends(param->ends.rbegin(), param->ends.rend());
        const std::vector<int> strides(param->strides.rbegin(), param->strides.rend());

        if (input_blobs_.size() >= 2) {
            const DimsVector& reference = input_blobs_[1]->GetBlobDesc().dims;
            if (reference.size() < rank) {
                return InvalidSlice(quiet, "StrideSliceLayer param is invalid. Check NCNN Param");
            }
            for (size_t i = 0; i < rank; ++i) {
                const int64_t end = static_cast<int64_t>(begins[i]) + reference[i];
                if (begins[i] < 0 || end > input_dims[i]) {
                    return InvalidSlice(quiet, "StrideSliceLayer param is invalid. Check NCNN Param");
                }
            }
            output_dims = reference;
            return Status();
        }

        DimsVector dims(rank);
        for (size_t i = 0; i < rank; ++i) {
            const int64_t extent = input_dims[i];
            int64_t begin = begins[i] < 0 ? begins[i] + extent : begins[i];
            int64_t end = ends[i] == 0 ? extent : ends[i];
            end = end < 0 ? end + extent : std::min(end, extent);
            // The kernels read from the begin on: it must lie inside the dim.
            if (begin < 0 || begin >= extent || begin >= end) {
                return InvalidSlice(quiet, "StrideSliceLayer param is invalid");
            }
            const int64_t steps = (end - begin - 1) / strides[i];
            if (steps < 0) {
                return InvalidSlice(quiet, "StrideSliceLayer param is invalid");
            }
            dims[i] = static_cast<int>(steps + 1);
        }
        output_dims = dims;
        return Status();
    }
};

REGISTER_LAYER(StrideSliceLayer, LAYER_STRIDED_SLICE);

}  // namespace krni
