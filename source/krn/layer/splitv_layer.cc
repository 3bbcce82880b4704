/*
 * Works out the shapes of a split: each output takes input 0's dims with the extent along one axis
 * replaced by its own slice. InferOutputShape resolves the axis first, then settles the slices,
 * then checks them against the extent, and writes the sliced dims last, once every check has
 * passed. The resolved axis and any even slices are stored in the param as it goes.
 */
#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Splits input 0 along `axis` into one output per entry of `slices`; without
// slices from the model it splits evenly, afresh on every inference.
class SplitVLayer : public BaseLayer {
public:
    SplitVLayer() : BaseLayer(LAYER_SPLITV) { derives_param_ = true; }

    // One output per slice, as many as the node names.
    bool WritesOutputs(size_t) const override { return true; }

    Status InferOutputShape(bool quiet) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(quiet);
        auto* param = RefreshDerivedParam<SplitVLayerParam>();
        if (!param) {
            return Status(KRNERR_PARAM_ERR,
                          "SplitVLayer do not have valid param, please check node: " + GetLayerName());
        }
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        const int rank = static_cast<int>(input_dims.size());
        // At rank 4 an axis of -1 becomes 3, while -5 becomes -1 and is refused below.
        if (param->axis < 0) {
            param->axis += rank;
        }
        if (param->axis < 0 || param->axis >= rank) {
            return Status(KRNERR_PARAM_ERR, "SplitVLayer has invalid param, axis is out of range");
        }
        const int outputs = static_cast<int>(output_blobs_.size());
        // Must come before the modulo and division by `outputs`.
        if (outputs == 0) {
            return Status(KRNERR_PARAM_ERR, "SplitVLayer has invalid param, slices size != output blobs size ");
        }
        const int extent = input_dims[param->axis];
        if (param->slices.empty() || !param->slices_specified) {
            if (extent % outputs != 0) {
                return Status(KRNERR_PARAM_ERR,
                              "SplitVLayer has invalid param, slice size is zero, Input cannot be split evenly on "
                              "select axis");
            }
            // The flag stays false so that these computed slices are not taken for the model's: 12
            // over 3 outputs gives 4 each, and a later extent of 18 is split again into 6 each.
            param->slices.assign(outputs, extent / outputs);
            param->slices_specified = false;
        }
        if (static_cast<int>(param->slices.size()) != outputs) {
            return Status(KRNERR_PARAM_ERR, "SplitVLayer has invalid param, slices size != output blobs size ");
        }
        // A negative slice would let the others add up while reading past the axis.
        int64_t sum = 0;
        for (int slice : param->slices) {
            if (slice < 0) {
                return Status(KRNERR_PARAM_ERR, "SplitVLayer has invalid slices");
            }
            // The 64-bit sum keeps large slices from wrapping round to match the extent.
            sum += slice;
        }
        if (sum != extent) {
            return Status(KRNERR_PARAM_ERR, "SplitVLayer has invalid slices");
        }
        for (int i = 0; i < outputs; ++i) {
            DimsVector dims = input_dims;
            dims[param->axis] = param->slices[i];
            output_blobs_[i]->GetBlobDesc().dims = dims;
        }
        return Status();
    }
};

REGISTER_LAYER(SplitVLayer, LAYER_SPLITV);

}  // namespace krni
