#ifndef KRN_LAYER_GRID_SAMPLE_RULE_H_
#define KRN_LAYER_GRID_SAMPLE_RULE_H_

#include <string>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"

namespace krni {

// What the GridSample kind computes on every device: bilinear sampling
// (mode 2), zeros for taps outside the data (pad type 0), corners not
// aligned (align_corners 0), of data (N, C, H, W) at the (x, y) points of a
// grid (N, Hg, Wg, 2). The layer's shape step refuses anything else when the
// instance is made or reshaped; the accelerations check the same rule, for
// an acceleration made on its own.

// The reason no device samples data of `data` dims at a grid of `grid` dims
// by the record, naming the value, or "" when every device does.
std::string GridSampleRefusal(const GridSampleLayerParam& param, const DimsVector& data, const DimsVector& grid);

}  // namespace krni

#endif  // KRN_LAYER_GRID_SAMPLE_RULE_H_
