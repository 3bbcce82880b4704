#ifndef KRN_UTILS_PRIOR_BOX_UTILS_H_
#define KRN_UTILS_PRIOR_BOX_UTILS_H_

#include <cstdint>
#include <vector>

#include "krn/core/blob.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"

// Prior (anchor) boxes of single-shot detectors. The result is two planes:
// the boxes as (xmin, ymin, xmax, ymax) quadruples normalised by the image
// size, then four variances per box. Per position the boxes come, for each min
// size in turn, as its square, its max-size square, then one box per aspect
// ratio other than 1. Nothing is written past the planes the output holds: a
// record that makes more boxes than the output has room for is cut short with
// an error line.

namespace krni {

// Boxes one position gets from the record: per min size its square, its
// max-size square when max_sizes pairs one with it, and one box per aspect
// ratio other than 1. The prior-box layer sizes its output by it.
int64_t PriorsPerPosition(const PriorBoxLayerParam& param);

// Input 0 gives the layer size (dims 2 and 3); input 1 the image size when the
// record does not. Returns Count(output dims, 1) floats, zero where no box is
// written; plane 1 starts after output dims[2] values. Single precision.
std::vector<float> GeneratePriorBox(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                    PriorBoxLayerParam* param);

// The same boxes into output_data, whose variance plane starts output_h x
// output_w values in; each plane gets at most output_h values. The half sides
// and corners are formed in double and narrowed.
void NaivePriorbox(PriorBoxLayerParam* param, int output_h, int output_w, float* output_data, int layer_height,
                   int layer_width, int img_height, int img_width, float step_h, float step_w);

// count copies of value.
void priorbox_set_value(int count, float value, float* data);

}  // namespace krni

#endif  // KRN_UTILS_PRIOR_BOX_UTILS_H_
