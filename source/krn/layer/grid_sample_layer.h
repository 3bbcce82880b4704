#ifndef KRN_LAYER_GRID_SAMPLE_LAYER_H_
#define KRN_LAYER_GRID_SAMPLE_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Samples the data (input 0) at the points of the grid (input 1).
class GridSampleLayer : public BaseLayer {
public:
    GridSampleLayer();
    ~GridSampleLayer() override;

    // Output 0 takes input 0's dims with each spatial dim i (from 2) replaced
    // by grid dim i - 1: (N, C, H, W) with a grid (N, Hg, Wg, 2) gives
    // (N, C, Hg, Wg). 0x3000 without both inputs; 0x1000 "Error: param is
    // nil" without a GridSampleLayerParam; 0x1000 "GridSampleLayer <name>:
    // <reason>" for what no device samples (GridSampleRefusal).
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_GRID_SAMPLE_LAYER_H_
