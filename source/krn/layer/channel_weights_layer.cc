/*
 * Checks at shape time that weights stored along the channels fit the input. The shape step runs
 * the element-wise rule, asks the derived kind for its lists at the current channel count, and
 * hands them to the shared checker. That checker tests value types first and counts second.
 */
#include "krn/layer/channel_weights_layer.h"

#include "krn/core/macro.h"
#include "krn/layer/layer_data_types.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

Status CheckChannelWeightLists(const char* layer_class, const std::string& layer_name, int channels,
                               const std::vector<ChannelWeightList>& lists, bool quiet) {
    // Types get a pass of their own, so a bad type in a later list is reported ahead of a wrong
    // count in an earlier one. Empty lists are left to the count test.
    for (const ChannelWeightList& list : lists) {
        // Every device widens halves to float when the instance is made;
        // the bits of any other type would be read as floats.
        if (list.count > 0 && list.type != DATA_TYPE_FLOAT && list.type != DATA_TYPE_HALF) {
            const std::string reason =
                "the " + std::string(list.what) + " holds " + DataTypeText(list.type) + " values, which no device reads";
            return RefuseNamingLayer(layer_class, layer_name, reason.c_str(), quiet);
        }
    }
    bool fits = true;
    std::string reason;
    // The text grows even while the counts fit, because a later mismatch must still name the
    // earlier lists. No lists at all leaves `fits` true.
    for (const ChannelWeightList& list : lists) {
        fits = fits && list.count == list.needed;
        reason += (reason.empty() ? "the " + std::string(list.what) + " holds "
                                  : " and the " + std::string(list.what) + " ") +
                  std::to_string(list.count);
    }
    if (fits) {
        return Status();
    }
    reason += " values for " + std::to_string(channels) + " channels";
    return RefuseNamingLayer(layer_class, layer_name, reason.c_str(), quiet);
}

// Only the pointer is kept, so `layer_class` must outlive the layer, as a string literal does.
ChannelWeightsLayer::ChannelWeightsLayer(LayerType type, const char* layer_class)
    : ElementwiseLayer(type), layer_class_(layer_class) {}

ChannelWeightsLayer::~ChannelWeightsLayer() = default;

Status ChannelWeightsLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(ElementwiseLayer::InferOutputShape(ignore_error), KRN_OK);
    const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
    // Below two dims there is no channel axis; 0 lets the lists be gathered until
    // CheckSpatialInput tests the rank, before any counts are compared.
    const int channels = dims.size() >= 2 ? dims[1] : 0;
    std::vector<ChannelWeightList> lists;
    // Every device reads the weights the layer stores.
    if (!WeightLists(channels, &lists)) {
        return RefuseNamingLayer(layer_class_, layer_name_, "it stores no weights, and every device reads them",
                                  ignore_error);
    }
    RETURN_ON_NEQ(CheckSpatialInput(input_blobs_, output_blobs_, 2, layer_class_, layer_name_, ignore_error), KRN_OK);
    return CheckChannelWeightLists(layer_class_, layer_name_, channels, lists, ignore_error);
}

}  // namespace krni
