#include "krn/interpreter/ncnn/optimizer/expand_slice_optimizer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/slice_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer_manager.h"

namespace krni {
namespace ncnn {

namespace {

constexpr LayerType kSliceType = LayerType(102);
// ncnn's "the rest of the axis".
constexpr int kRest = -233;
// The strided-slice lists cover a four-dim blob.
constexpr int kDims = 4;

}  // namespace

std::string ExpandSliceOptimizer::Strategy() {
    return "NCNNOptimizerExpandSlice";
}

Status ExpandSliceOptimizer::Optimize(NetStructure* structure, NetResource*) {
    RETURN_ON_NEQ(CheckNetStructure(structure), KRN_OK);
    // Every list, a lone Slice too: no layer runs an unexpanded one.
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    std::vector<std::shared_ptr<LayerInfo>> rewritten;
    for (const auto& layer : layers) {
        if (layer->type != kSliceType) {
            rewritten.push_back(layer);
            continue;
        }
        std::vector<std::shared_ptr<LayerInfo>> expanded;
        RETURN_ON_NEQ(expand_slice(layer, expanded), KRN_OK);
        rewritten.insert(rewritten.end(), expanded.begin(), expanded.end());
    }
    structure->layers = rewritten;
    return Status();
}

Status expand_slice(std::shared_ptr<LayerInfo> slice_layer, std::vector<std::shared_ptr<LayerInfo>>& layers) {
    layers.clear();
    auto* slice = slice_layer ? dynamic_cast<SliceLayerParam*>(slice_layer->param.get()) : nullptr;
    if (!slice) {
        return Status(KRNERR_INVALID_MODEL, "Error: slice param nil.");
    }
    // A negative axis counts from the innermost dim.
    const int axis = slice->axis < 0 ? slice->axis + kDims : slice->axis;
    if (slice_layer->outputs.size() != slice->slices.size() || axis < 0 || axis >= kDims) {
        return Status(KRNERR_INVALID_MODEL, "Error: slice param error.");
    }
    const int position = kDims - 1 - axis;
    int offset = 0;
    for (size_t i = 0; i < slice_layer->outputs.size(); ++i) {
        const int size = slice->slices[i];
        // A piece holds an element at least, as a strided slice's span does:
        // the first piece's end of 0 would read as the end of the dim, and a
        // negative end counts from it, so such a piece took elements.
        if (size < 1 && size != kRest) {
            return Status(KRNERR_INVALID_MODEL, "layer " + slice_layer->name + " (Slice): piece " + std::to_string(i) +
                                                    " of size " + std::to_string(size) + " holds no element");
        }
        auto layer = std::make_shared<LayerInfo>();
        layer->type = LAYER_STRIDED_SLICE;
        layer->type_str = "StridedSlice";
        layer->name = slice_layer->outputs[i];
        layer->inputs = slice_layer->inputs;
        layer->outputs = {slice_layer->outputs[i]};
        auto param = std::make_shared<StrideSliceLayerParam>();
        param->begins = std::vector<int>(kDims, 0);
        param->ends = std::vector<int>(kDims, 0);
        param->strides = std::vector<int>(kDims, 1);
        param->begins[position] = offset;
        // An end of 0 runs to the end of the dim.
        param->ends[position] = size == kRest ? 0 : offset + size;
        layer->param = param;
        layers.push_back(layer);
        if (size == kRest) {
            break;
        }
        offset += size;
    }
    if (layers.size() != slice_layer->outputs.size()) {
        // Sizes after a "rest of the axis" would need the axis extent, known
        // only at shape time. The reader names no layer for this pass: the
        // status does.
        return Status(KRNERR_INVALID_MODEL,
                      "layer " + slice_layer->name + " (Slice): a -233 size before the last is not supported");
    }
    return Status();
}

// After the constant rewrite.
NCNNOptimizerRegister<ExpandSliceOptimizer> g_ncnn_expand_slice_optimizer(1);

}  // namespace ncnn
}  // namespace krni
