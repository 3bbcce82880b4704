#ifndef KRN_UTILS_SSD_PREDICTION_UTILS_H_
#define KRN_UTILS_SSD_PREDICTION_UTILS_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "krn/utils/bbox_utils.h"

// Gathering of single-shot multibox detector arrays into per-image records,
// matching of predictions to ground truth, and average precision. Gatherers
// take float or double arrays and read them from their start; item and label
// values are truncated toward zero. The arrays must hold the values their
// layout addresses:
//   ground truth       8 per record: item, label, -, xmin, ymin, xmax, ymax, difficult
//   detection results  7 per record: item, label, score, xmin, ymin, xmax, ymax
//   location           per image: num_preds_per_class x num_loc_classes x 4
//   confidences        per image: num_preds_per_class x num_classes (prediction-major)
//                      or num_classes runs of num_preds_per_class (class-major)
//   first stage        per image: num_preds_per_class pairs (background, object)
//   priors             num_priors x 4 corners, then num_priors x 4 variances

namespace krni {

enum MultiBoxLossParameter_MatchType : int {
    MultiBoxLossParameter_MatchType_BIPARTITE = 0,
    MultiBoxLossParameter_MatchType_PER_PREDICTION = 1,
};

enum MultiBoxLossParameter_ConfLossType : int {
    MultiBoxLossParameter_ConfLossType_SOFTMAX = 0,
    MultiBoxLossParameter_ConfLossType_LOGISTIC = 1,
};

// Boxes of one batch item.
typedef std::map<int, std::vector<NormalizedBBox>> ItemBBox;
// Boxes of one batch item by label.
typedef std::map<int, LabelBBox> ItemLabelBBox;
// One image's confidences by class.
typedef std::map<int, std::vector<float>> LabelScore;

// Item form: records keyed by item, -1 items skipped. Difficult records are
// left out unless use_difficult_gt.
template <typename T>
void GetGroundTruth(const T* gt_data, int num_gt, int background_label_id, bool use_difficult_gt,
                    ItemBBox* all_gt_bboxes);
// Item-label form: keyed by item and label; the first -1 item ends the list.
template <typename T>
void GetGroundTruth(const T* gt_data, int num_gt, int background_label_id, bool use_difficult_gt,
                    ItemLabelBBox* all_gt_bboxes);

// One map per image; with share_location (num_loc_classes 1) under label -1.
template <typename T>
void GetLocPredictions(const T* loc_data, int num, int num_preds_per_class, int num_loc_classes, bool share_location,
                       std::vector<LabelBBox>* loc_preds);

template <typename T>
void GetConfidenceScores(const T* conf_data, int num, int num_preds_per_class, int num_classes,
                         std::vector<LabelScore>* conf_preds);
template <typename T>
void GetConfidenceScores(const T* conf_data, int num, int num_preds_per_class, int num_classes, bool class_major,
                         std::vector<LabelScore>* conf_preds);
// A prediction whose first-stage object value is below objectness_score
// becomes certain background (class 0).
template <typename T>
void OSGetConfidenceScores(const T* conf_data, const T* arm_conf_data, int num, int num_preds_per_class,
                           int num_classes, std::vector<LabelScore>* conf_preds, float objectness_score);
// Per image and prediction, the probability of the best class other than the
// background (loss type 0 softmax, 1 logistic; any other gives 0).
template <typename T>
void GetMaxConfidenceScores(const T* conf_data, int num, int num_preds_per_class, int num_classes,
                            int background_label_id, MultiBoxLossParameter_ConfLossType loss_type,
                            std::vector<std::vector<float>>* all_max_scores);

template <typename T>
void GetPriorBBoxes(const T* prior_data, int num_priors, std::vector<NormalizedBBox>* prior_bboxes,
                    std::vector<std::vector<float>>* prior_variances);

template <typename T>
void GetDetectionResults(const T* det_data, int num_det, int background_label_id, ItemLabelBBox* all_detections);

// Bipartite matching of predictions to the ground truth of a label (-1: all),
// then with match type 1 every unmatched prediction to its best ground truth
// of overlap >= overlap_threshold. match_indices[i] is a ground-truth index or
// -1; match_overlaps[i] the overlap.
void MatchBBox(const std::vector<NormalizedBBox>& gt_bboxes, const std::vector<NormalizedBBox>& pred_bboxes, int label,
               MultiBoxLossParameter_MatchType match_type, float overlap_threshold, std::vector<int>* match_indices,
               std::vector<float>* match_overlaps);
// The per-prediction step of MatchBBox; overlaps[i][j] holds the recorded
// overlap of prediction i with ground truth gt_indices[j]. Any match type but
// 1 changes nothing.
void MatchBBoxPostProcess(std::map<int, std::map<int, float>>& overlaps, std::vector<int>* match_indices,
                          MultiBoxLossParameter_MatchType match_type, std::vector<float>* match_overlaps,
                          std::vector<int>& gt_indices, int num_gt, float overlap_threshold);

// Running sum of the flags in descending score order.
void CumSum(const std::vector<std::pair<float, int>>& pairs, std::vector<int>* cumsum);

// Precision, recall and average precision ("11point", "MaxIntegral" or
// "Integral"; any other name gives 0) of one class. tp and fp list the same
// detections with complementary flags.
void ComputeAP(const std::vector<std::pair<float, int>>& tp, int num_pos, const std::vector<std::pair<float, int>>& fp,
               std::string ap_version, std::vector<float>* prec, std::vector<float>* rec, float* ap);

}  // namespace krni

#endif  // KRN_UTILS_SSD_PREDICTION_UTILS_H_
