#ifndef KRN_LAYER_DETECTION_ROW_CAPACITY_H_
#define KRN_LAYER_DETECTION_ROW_CAPACITY_H_

#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"

namespace krni {

// The most rows the detection kernels can write for given input dims: the
// layers size output 0 by them and the accelerations pass them to the
// kernels as capacities, recomputed when the input dims change. Each returns
// 0x1000 "<Layer> has invalid inputs or outputs" for input dims it cannot
// read and 0x1000 "<Layer> output rows exceed the int range" for a count past
// INT_MAX; *rows is set on success only.

// N x max(keep_top_k, 1) rows for N images (dims[0] of the locations): the
// kernel writes up to keep_top_k rows per image, or one placeholder row. A
// negative keep_top_k keeps everything: N x max(1, num_classes x K'), K' the
// priors (dims[2] / 4 of the prior input), or min(top_k, K') when top_k >= 0.
Status DetectionOutputRowCapacity(const DetectionOutputLayerParam& param, const DimsVector& location_dims,
                                  const DimsVector& prior_dims, int* rows);

// batches (boxes dims[0]) x classes (scores dims[1]) x min(limit, boxes
// dims[1]): the kernel keeps up to the limit per batch and class; a limit of
// 0 or less keeps none. Both inputs need rank 2 or more.
Status NonMaxSuppressionRowCapacity(const NonMaxSuppressionLayerParam& param, const DimsVector& box_dims,
                                    const DimsVector& score_dims, int* rows);

}  // namespace krni

#endif  // KRN_LAYER_DETECTION_ROW_CAPACITY_H_
