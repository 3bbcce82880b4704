/*
 * Makes a two-input Interp take its target size from a Shape layer over the second input. A first
 * walk refuses an Interp with too many inputs before anything changes; a second builds a new layer
 * list with each Shape directly before its Interp. The list is swapped in at the end, but the
 * Interp's own record is edited in place.
 */
#include "krn/interpreter/ncnn/optimizer/interp_reference_optimizer.h"

#include <memory>
#include <set>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer_manager.h"

namespace krni {
namespace ncnn {

namespace {

// The type alone would also match an upsample whose type text is not Interp.
bool IsInterp(const LayerInfo& layer) {
    return layer.type == LAYER_UPSAMPLE && layer.type_str == "Interp";
}

}  // namespace

std::string InterpReferenceOptimizer::Strategy() {
    return "NCNNOptimizerInterpReference";
}

Status InterpReferenceOptimizer::Optimize(NetStructure* structure, NetResource*) {
    RETURN_ON_NEQ(CheckNetStructure(structure), KRN_OK);
    for (const auto& layer : structure->layers) {
        if (IsInterp(*layer) && layer->inputs.size() > 2) {
            return Status(KRNERR_INVALID_MODEL, "layer " + layer->name + " (Interp) reads " +
                                                    std::to_string(layer->inputs.size()) +
                                                    " inputs, where an ncnn Interp reads its input and at most a "
                                                    "reference blob");
        }
    }
    std::set<std::string> taken = NamesInUse(*structure);
    std::vector<std::shared_ptr<LayerInfo>> rewritten;
    for (const auto& layer : structure->layers) {
        if (!IsInterp(*layer) || layer->inputs.size() != 2) {
            rewritten.push_back(layer);
            continue;
        }
        auto shape = std::make_shared<LayerInfo>();
        shape->type = LAYER_SHAPE;
        shape->type_str = "Shape";
        shape->name = FreshName(layer->name + "_reference_dims", &taken);
        // Must come before the Interp's inputs are overwritten below, which drops the reference's
        // name.
        shape->inputs = {layer->inputs[1]};
        shape->outputs = {shape->name};
        shape->param = std::make_shared<LayerParam>();
        shape->param->type = shape->type_str;
        shape->param->name = shape->name;
        structure->blobs.insert(shape->name);
        rewritten.push_back(shape);
        // Inputs {x, ref} with a Shape named s become {x, s, s, s}. The layer still counts as an
        // Interp, now with four inputs, so a second run of this pass would refuse it.
        layer->inputs = {layer->inputs[0], shape->name, shape->name, shape->name};
        rewritten.push_back(layer);
    }
    structure->layers = rewritten;
    return Status();
}

// After the Slice expansion; it reads no layer the others write.
NCNNOptimizerRegister<InterpReferenceOptimizer> g_ncnn_interp_reference_optimizer(2);

}  // namespace ncnn
}  // namespace krni
