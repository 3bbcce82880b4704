#ifndef KRN_UTILS_DETECTION_POST_PROCESS_UTILS_H_
#define KRN_UTILS_DETECTION_POST_PROCESS_UTILS_H_

#include <vector>

#include "krn/core/blob.h"
#include "krn/interpreter/layer_param/detection_post_process_layer_param.h"

// Anchor-based single-shot detector heads: decoding of centre-size encodings
// into corner boxes (ymin, xmin, ymax, xmax) and the fast multi-class
// suppression that fills the four detection outputs. Float blobs, read and
// written at their handle's base plus offset. No state, no status: a call
// whose model data would reach outside a buffer returns without writing.

namespace krni {

// Centre y, centre x, height, width: the layout of an anchor, and of the
// per-layer scales of an encoding.
struct CenterSizeEncoding {
    float y;
    float x;
    float h;
    float w;
};

// Why no device runs the record over box encodings and class scores of
// these dims (null when the kernels can): "regular (per-class) suppression is
// not supported", "the centre-size encoding holds fewer than four scales",
// "box encodings and class scores must have 4 dims", "anchors of other than
// four values are not supported", "the inputs hold other than num_anchors
// boxes" (dims[2] of both), "box encodings hold fewer than four values per
// box" (dims[1]), "the anchors hold fewer than num_anchors records". The
// layer's shape step refuses these when the instance is made; the
// acceleration checks the same rule.
const char* DetectionPostProcessRefusal(const DetectionPostProcessLayerParam& param,
                                        const DetectionPostProcessLayerResource* resource, const DimsVector& boxes,
                                        const DimsVector& scores);

// Box i of box_encodings (dims[1] boxes of dims[3] values, the first four
// used) becomes corner box i of decoded_boxes. Returns untouched unless the box
// count equals num_anchors, the anchors hold num_anchors x 4 floats, there are
// 4 or more values per box and anchors_coord_num is 4. decoded_boxes must hold
// the boxes.
void DecodeBoxes(DetectionPostProcessLayerParam* param, DetectionPostProcessLayerResource* resource,
                 Blob* box_encodings, const CenterSizeEncoding& scale_values, Blob* decoded_boxes);

// Ranks each box's num_classes scores (after any leading extra columns of
// class_scores, dims[3] per box), suppresses over the best score and writes,
// per kept box, its best max_classes_per_detection classes: corner box, class
// number and score. detection_count[0] gets the entries written; entries past
// them are left alone. Returns untouched when max_classes_per_detection or
// num_classes is below 1, num_classes exceeds the columns, or class_scores
// holds fewer rows than there are boxes. The outputs must hold
// max_detections x max_classes_per_detection entries. resource is not used.
void NonMaxSuppressionMultiClassFastImpl(DetectionPostProcessLayerParam* param,
                                         DetectionPostProcessLayerResource* resource, Blob* decoded_boxes,
                                         Blob* class_scores, Blob* detection_boxes, Blob* detection_classes,
                                         Blob* detection_scores, Blob* detection_count);

// Greedy suppression over one score per box (dims[0] of decoded_boxes):
// candidates strictly above score_threshold, best first; a candidate is dropped
// when its IoU with a kept box is non-zero and strictly above iou_threshold.
// Appends at most max_detections kept indices to selected, in keeping order.
void NonMaxSuppressionSingleClasssImpl(Blob* decoded_boxes, const float* scores, int max_detections,
                                       float iou_threshold, float score_threshold, std::vector<int>* selected);

}  // namespace krni

#endif  // KRN_UTILS_DETECTION_POST_PROCESS_UTILS_H_
