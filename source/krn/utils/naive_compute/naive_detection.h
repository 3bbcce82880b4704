#ifndef KRN_UTILS_NAIVE_COMPUTE_NAIVE_DETECTION_H_
#define KRN_UTILS_NAIVE_COMPUTE_NAIVE_DETECTION_H_

#include <map>
#include <vector>

#include "krn/core/blob.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/utils/bbox_utils.h"
#include "krn/utils/ssd_prediction_utils.h"

// Reference detection kernels on float NCHW blobs, read and written at their
// handle's base plus offset. They return no status; problems are logged.
//
// A capacity of -1 trusts the caller to have sized output 0 for the largest
// result; otherwise no row past it is written, the output dims report the
// rows written, and an error line tells of the rows dropped.

namespace krni {

// Inputs: 0 location predictions (dims[0] images), 1 confidences, 2 priors
// (dims[2] / 4 of them), optionally 3 first-stage confidences and 4
// first-stage locations. Output 0 gets rows of 7 floats: image, label, score,
// xmin, ymin, xmax, ymax; its dims[2] becomes the row count. Inputs holding
// fewer values than their layouts address leave the output untouched.
void NaiveDetectionOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                          DetectionOutputLayerParam* param, int capacity = -1);

// Writes the kept detections of num images, one placeholder row (image, -1
// x 6) per image when nothing is kept. The maps are one per image: label to
// scores, label to decoded boxes (-1 for shared locations), label to kept
// indices.
void DealOutput(Blob* output, int num_kept, int num, const std::vector<LabelScore>& all_conf_scores,
                const std::vector<LabelBBox>& all_decode_bboxes,
                const std::vector<std::map<int, std::vector<int>>>& all_indices, DetectionOutputLayerParam* param,
                int capacity = -1);

// ONNX-style suppression. Inputs: boxes (batches, spatial, 4), scores
// (batches, classes, spatial). Output 0 gets int32 triples (batch, class,
// box) and dims (count, 3); a limit of 0 or less gives (0, 3).
void NaiveNonMaxSuppression(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                            NonMaxSuppressionLayerParam* param, int capacity = -1);

}  // namespace krni

#endif  // KRN_UTILS_NAIVE_COMPUTE_NAIVE_DETECTION_H_
