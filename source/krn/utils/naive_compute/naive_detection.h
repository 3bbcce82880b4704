#ifndef KRN_UTILS_NAIVE_COMPUTE_NAIVE_DETECTION_H_
#define KRN_UTILS_NAIVE_COMPUTE_NAIVE_DETECTION_H_

#include <map>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/utils/bbox_utils.h"
#include "krn/utils/ssd_prediction_utils.h"

// Reference detection kernels on float NCHW blobs, read and written at their
// handle's base plus offset.
//
// A capacity of -1 trusts the caller to have sized output 0 for the largest
// result; otherwise no row past it is written, the output dims report the
// rows written, and an error line tells of the rows dropped.

namespace krni {

// Whether the detection inputs' dims hold the values the kernel reads: for N
// images (dims[0] of input 0), P priors (dims[2] / 4 of input 2) and the
// record's classes, input 0 N x P x 4 (x classes without shared locations,
// and at least N), 1 N x P x classes, 2 P x 8 (boxes, then variances), 3 N x
// P x 2 and 4 as many as input 0. Reads dims only, so the layer checks them
// at shape time. 0x1000 "DetectionOutputLayer has invalid inputs or outputs"
// for fewer than three inputs or prior dims of rank below 3; 0x1000
// "DetectionOutputLayer inputs hold fewer values than their layouts address"
// (logged with N, P and the classes).
Status DetectionOutputInputsFit(const std::vector<Blob*>& inputs, const DetectionOutputLayerParam& param);

// Inputs: 0 location predictions (dims[0] images), 1 confidences, 2 priors
// (dims[2] / 4 of them), optionally 3 first-stage confidences and 4
// first-stage locations. Output 0 gets rows of 7 floats: image, label, score,
// xmin, ymin, xmax, ymax; its dims[2] becomes the row count. Inputs that do
// not fit (DetectionOutputInputsFit's statuses) leave the output untouched;
// 0x1000 "Error: param is nil" without a record, 0x1000 "DetectionOutputLayer
// has invalid inputs or outputs" without an output (of rank 3 or more).
Status NaiveDetectionOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                            DetectionOutputLayerParam* param, int capacity = -1);

// Writes the kept detections of num images, one placeholder row (image, -1
// x 6) per image when nothing is kept. The maps are one per image: label to
// scores, label to decoded boxes (-1 for shared locations), label to kept
// indices. 0x1000 "DetectionOutputLayer has invalid inputs or outputs" for an
// output of rank below 3.
Status DealOutput(Blob* output, int num_kept, int num, const std::vector<LabelScore>& all_conf_scores,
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
