#ifndef NIMBO_TESTS_SUPPORT_NCHW_ADD_ONE_LAYER_H_
#define NIMBO_TESTS_SUPPORT_NCHW_ADD_ONE_LAYER_H_

#include "krn/core/layer_type.h"

namespace nimbo_test {

// A layer type no real layer uses (9001 to 9003 belong to test_layers.h and spy_layer.h).
constexpr krni::LayerType kNchwAddOneLayerType = static_cast<krni::LayerType>(9011);

// Registers a float layer (CPU device) under kNchwAddOneLayerType: output 0
// takes input 0's dims, and Forward walks N, C, H and W by those dims (any
// further dims fold into W) to write input + 1, as a real kernel does: no flat
// count and no clamp to the memory the blobs hold, so memory tests see what
// inconsistent dims would make a kernel touch. Safe to repeat.
void RegisterNchwAddOneLayer();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_NCHW_ADD_ONE_LAYER_H_
