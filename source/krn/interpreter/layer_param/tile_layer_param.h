#ifndef KRN_INTERPRETER_LAYER_PARAM_TILE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_TILE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct TileLayerParam : public LayerParam {
    // Repetitions per axis, outermost first, aligned with the dims at the right.
    std::vector<int> reps;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "TileLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_TILE_LAYER_PARAM_H_
