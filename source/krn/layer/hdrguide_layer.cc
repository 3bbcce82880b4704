/*
 * Works out the output dims for reducing a three-channel image to one guide channel, and refuses
 * inputs or weights that devices could not map. InferOutputShape checks the blobs, the channel
 * count, then height and width, and leaves the rank and the weight counts to HdrGuideRefusal. The
 * output dims are written last, so a refusal returns before this code touches them.
 */
#include "krn/layer/hdrguide_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

namespace {

// Dim i of the input, 0 when it has none: a short input fails the checks.
int DimOrZero(const DimsVector& dims, size_t i) {
    return i < dims.size() ? dims[i] : 0;
}

// The reason no device maps an input of `dims` by the weights, or "": every
// device reads a 4-D input and at least the values of each weight array.
std::string HdrGuideRefusal(const DimsVector& dims, const HdrGuideLayerResource* weights) {
    if (dims.size() != 4) {
        return "an input of dims " + DimsToString(dims) + " is not supported: it is (N, 3, H, W)";
    }
    // The caller's dynamic_cast gives null for a missing resource and for one of another class, so
    // both end here.
    if (!weights) {
        return "it stores no weights, and every device reads them";
    }
    const struct {
        const RawBuffer* values;
        const char* what;
        int needed;
    } arrays[] = {
        {&weights->ccm_weight, "colour matrix", 9}, {&weights->ccm_bias, "colour offsets", 3},
        {&weights->shifts, "curve knots", 12},      {&weights->slopes, "curve slopes", 12},
        {&weights->projection_weight, "projection", 3}, {&weights->projection_bias, "projection offset", 1},
    };
    // The counts are minimums and the first short array is the one reported: 12 or 13 curve knots
    // pass, 11 are refused.
    for (const auto& array : arrays) {
        if (array.values->GetDataCount() < array.needed) {
            return "its " + std::string(array.what) + " holds " + std::to_string(array.values->GetDataCount()) +
                   " values of the " + std::to_string(array.needed) + " every device reads";
        }
    }
    return "";
}

}  // namespace

HdrGuideLayer::HdrGuideLayer() : BaseLayer(LAYER_HDRGUIDE) {}

HdrGuideLayer::~HdrGuideLayer() = default;

Status HdrGuideLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    // An input of one dim, such as (5), reads as 0 channels and is refused here rather than
    // indexed past its end.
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
    // A 5-D input such as (1, 3, 4, 4, 2) passes the checks above and is first caught here.
    const std::string refusal = HdrGuideRefusal(input_dims, dynamic_cast<const HdrGuideLayerResource*>(resource_));
    if (!refusal.empty()) {
        return RefuseNamingLayer("HdrGuideLayer", layer_name_, refusal.c_str(), ignore_error);
    }
    // The rank is known to be 4 by now, so dim 0 can be indexed directly: (2, 3, 8, 6) gives (2,
    // 1, 8, 6).
    output_blobs_[0]->GetBlobDesc().dims = {input_dims[0], 1, height, width};
    return Status();
}

REGISTER_LAYER(HdrGuideLayer, LAYER_HDRGUIDE);

}  // namespace krni
