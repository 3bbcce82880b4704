#ifndef KRN_INTERPRETER_LAYER_PARAM_REDUCE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_REDUCE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// One record for every reduce kind; the LayerType decides the operation.
struct ReduceLayerParam : public LayerParam {
    // Non-zero keeps each reduced axis with extent 1, 0 removes it.
    int keep_dims = 0;
    // Negative entries count from the end; shape inference normalises them in
    // the acc's copy of the record, and fills every axis there when the list is
    // empty.
    std::vector<int> axes;
    // 1 reduces over every axis, whatever `axes` lists. Not in the own
    // format's text (its writer then writes no axes): the ncnn reader sets it
    // from its file, and shape inference in the acc's copy when `axes` is
    // empty.
    int all_reduce = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ReduceLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_REDUCE_LAYER_PARAM_H_
