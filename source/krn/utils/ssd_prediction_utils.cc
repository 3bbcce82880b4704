/*
 * Turns flat detector arrays into boxes and scores grouped by image and class, pairs predicted
 * boxes with ground truth by overlap, and reduces scored hit flags to average precision. The
 * gatherers clear their output and then walk the array record by record or image by image, so the
 * counts passed in must agree with the layout. MatchBBox gathers overlaps, assigns pairs greedily
 * and leaves the rest to MatchBBoxPostProcess. ComputeAP builds its curves from two CumSum passes.
 * All results go to containers the caller owns, and no state survives a call.
 */
#include "krn/utils/ssd_prediction_utils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

namespace krni {

namespace {

// Overlaps at or below this are not worth recording as a match.
constexpr double kMinMatchOverlap = 1e-6;

// Four corners in the order xmin, ymin, xmax, ymax.
template <typename T>
NormalizedBBox ReadCorners(const T* values) {
    NormalizedBBox bbox;
    bbox.set_xmin(static_cast<float>(values[0]));
    bbox.set_ymin(static_cast<float>(values[1]));
    bbox.set_xmax(static_cast<float>(values[2]));
    bbox.set_ymax(static_cast<float>(values[3]));
    return bbox;
}

// Call this once the corners are in place, since the stored size is computed from the box as it
// stands.
void SetNormalizedSize(NormalizedBBox* bbox) {
    bbox->set_size(BBoxSize(*bbox));
}

// Scans ground-truth records of 8 values and hands each wanted one to add
// with its item and label. A record without an item (-1) is skipped, or ends
// the scan when stop_at_missing_item.
template <typename T, typename Add>
void ScanGroundTruth(const T* gt_data, int num_gt, bool use_difficult_gt, bool stop_at_missing_item, Add add) {
    for (int i = 0; i < num_gt; ++i) {
        // The index is widened before multiplying, as i * 8 would overflow int from 268435456
        // records on.
        const T* record = gt_data + static_cast<ptrdiff_t>(i) * 8;
        // The cast drops the fraction before the comparison, so -1.7 also counts as -1.
        const int item = static_cast<int>(record[0]);
        if (item == -1) {
            if (stop_at_missing_item) {
                return;
            }
            continue;
        }
        const bool difficult = record[7] != 0;
        if (difficult && !use_difficult_gt) {
            continue;
        }
        NormalizedBBox bbox = ReadCorners(record + 3);
        bbox.set_difficult(difficult);
        SetNormalizedSize(&bbox);
        // The box is a local of this loop, so add has to copy it rather than keep the pointer.
        add(item, static_cast<int>(record[1]), &bbox);
    }
}

}  // namespace

template <typename T>
void GetGroundTruth(const T* gt_data, int num_gt, int background_label_id, bool use_difficult_gt,
                    ItemBBox* all_gt_bboxes) {
    all_gt_bboxes->clear();
    ScanGroundTruth(gt_data, num_gt, use_difficult_gt, false, [&](int item, int label, NormalizedBBox* bbox) {
        // The map is keyed by item alone, so the label must travel in the box, where MatchBBox
        // looks for it.
        bbox->set_label(label);
        (*all_gt_bboxes)[item].push_back(*bbox);
    });
}

template <typename T>
void GetGroundTruth(const T* gt_data, int num_gt, int background_label_id, bool use_difficult_gt,
                    ItemLabelBBox* all_gt_bboxes) {
    all_gt_bboxes->clear();
    // Here the label is the inner key and is not written into the box. Records after the first -1
    // item are not read, even valid ones.
    ScanGroundTruth(gt_data, num_gt, use_difficult_gt, true,
                    [&](int item, int label, NormalizedBBox* bbox) { (*all_gt_bboxes)[item][label].push_back(*bbox); });
}

template <typename T>
void GetLocPredictions(const T* loc_data, int num, int num_preds_per_class, int num_loc_classes, bool share_location,
                       std::vector<LabelBBox>* loc_preds) {
    loc_preds->clear();
    // A negative num would turn into a huge size; clamped, it gives an empty result and the loop
    // below does not run.
    loc_preds->resize(std::max(num, 0));
    const ptrdiff_t preds = std::max(num_preds_per_class, 0);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(std::max(num_loc_classes, 0)) * 4;
    for (int i = 0; i < num; ++i) {
        LabelBBox& label_bbox = (*loc_preds)[i];
        for (int c = 0; c < num_loc_classes; ++c) {
            // All classes share the key -1 when locations are shared, so with more than one class
            // each would overwrite the boxes of the one before.
            const int label = share_location ? -1 : c;
            auto found = label_bbox.find(label);
            if (found == label_bbox.end()) {
                found = label_bbox.emplace(label, std::vector<NormalizedBBox>(preds)).first;
            }
            std::vector<NormalizedBBox>& bboxes = found->second;
            for (ptrdiff_t p = 0; p < preds; ++p) {
                // One prediction holds the boxes of all classes side by side. With 2 classes the
                // stride is 8, so prediction 3 of class 1 starts at 3 * 8 + 4 = 28.
                bboxes[p] = ReadCorners(loc_data + p * stride + c * 4);
            }
        }
        loc_data += preds * stride;
    }
}

template <typename T>
void GetConfidenceScores(const T* conf_data, int num, int num_preds_per_class, int num_classes,
                         std::vector<LabelScore>* conf_preds) {
    // Without the flag the data is read as prediction-major.
    GetConfidenceScores(conf_data, num, num_preds_per_class, num_classes, false, conf_preds);
}

template <typename T>
void GetConfidenceScores(const T* conf_data, int num, int num_preds_per_class, int num_classes, bool class_major,
                         std::vector<LabelScore>* conf_preds) {
    conf_preds->clear();
    conf_preds->resize(std::max(num, 0));
    const ptrdiff_t preds = std::max(num_preds_per_class, 0);
    const ptrdiff_t classes = std::max(num_classes, 0);
    for (int i = 0; i < num; ++i) {
        LabelScore& label_scores = (*conf_preds)[i];
        for (ptrdiff_t c = 0; c < classes; ++c) {
            // Indexing creates the entry, so each class has a key even when there are no
            // predictions.
            std::vector<float>& scores = label_scores[static_cast<int>(c)];
            scores.resize(preds);
            for (ptrdiff_t p = 0; p < preds; ++p) {
                // With 3 predictions and 2 classes, prediction 1 of class 0 is at 1 * 2 + 0 = 2 in
                // prediction-major order and at 0 * 3 + 1 = 1 in class-major order.
                scores[p] = static_cast<float>(class_major ? conf_data[c * preds + p] : conf_data[p * classes + c]);
            }
        }
        conf_data += preds * classes;
    }
}

template <typename T>
void OSGetConfidenceScores(const T* conf_data, const T* arm_conf_data, int num, int num_preds_per_class,
                           int num_classes, std::vector<LabelScore>* conf_preds, float objectness_score) {
    conf_preds->clear();
    conf_preds->resize(std::max(num, 0));
    const ptrdiff_t preds = std::max(num_preds_per_class, 0);
    const ptrdiff_t classes = std::max(num_classes, 0);
    std::vector<std::vector<float>*> columns(classes);
    for (int i = 0; i < num; ++i) {
        LabelScore& label_scores = (*conf_preds)[i];
        for (ptrdiff_t c = 0; c < classes; ++c) {
            // Map nodes do not move when later classes are inserted, so these pointers stay valid
            // while the image is filled. They are set anew for each image because each has its own
            // map.
            columns[c] = &label_scores[static_cast<int>(c)];
            columns[c]->reserve(preds);
        }
        for (ptrdiff_t p = 0; p < preds; ++p) {
            // The second value of the pair is the object score. The comparison is strict, so a
            // score equal to the threshold keeps the prediction's own confidences.
            const bool background = static_cast<T>(objectness_score) > arm_conf_data[p * 2 + 1];
            for (ptrdiff_t c = 0; c < classes; ++c) {
                const float score =
                    background ? (c == 0 ? 1.0f : 0.0f) : static_cast<float>(conf_data[p * classes + c]);
                columns[c]->push_back(score);
            }
        }
        // The two arrays advance by different amounts per image: classes values per prediction
        // here, two in the first stage.
        conf_data += preds * classes;
        arm_conf_data += preds * 2;
    }
}

template <typename T>
void GetMaxConfidenceScores(const T* conf_data, int num, int num_preds_per_class, int num_classes,
                            int background_label_id, MultiBoxLossParameter_ConfLossType loss_type,
                            std::vector<std::vector<float>>* all_max_scores) {
    all_max_scores->clear();
    const ptrdiff_t preds = std::max(num_preds_per_class, 0);
    const ptrdiff_t classes = std::max(num_classes, 0);
    for (int i = 0; i < num; ++i) {
        std::vector<float> max_scores(preds, 0.0f);
        for (ptrdiff_t p = 0; p < preds; ++p) {
            const T* values = conf_data + p * classes;
            // If the background is the only class, maxpos stays at -FLT_MAX and both formulas
            // below come out as 0.
            T maxval = static_cast<T>(-FLT_MAX);
            T maxpos = static_cast<T>(-FLT_MAX);
            for (ptrdiff_t c = 0; c < classes; ++c) {
                maxval = std::max(values[c], maxval);
                // The background still counts in maxval, which the softmax shift needs, but cannot
                // be the class reported.
                if (c != background_label_id) {
                    maxpos = std::max(values[c], maxpos);
                }
            }
            if (loss_type == MultiBoxLossParameter_ConfLossType_LOGISTIC) {
                // Logistic scores are independent per class, so the largest raw value alone
                // decides and no sum is needed.
                max_scores[p] = static_cast<float>(T(1) / (T(1) + std::exp(-maxpos)));
            } else if (loss_type == MultiBoxLossParameter_ConfLossType_SOFTMAX) {
                T sum = 0;
                for (ptrdiff_t c = 0; c < classes; ++c) {
                    // Subtracting the maximum keeps the exponents at or below 0, so large scores
                    // do not overflow. For scores 2 (background), 1 and 0 the sum is 1 + 0.368 +
                    // 0.135 = 1.503, and the result is 0.368 / 1.503 = 0.245.
                    sum += std::exp(values[c] - maxval);
                }
                max_scores[p] = static_cast<float>(std::exp(maxpos - maxval) / sum);
            }
        }
        all_max_scores->push_back(std::move(max_scores));
        conf_data += preds * classes;
    }
}

template <typename T>
void GetPriorBBoxes(const T* prior_data, int num_priors, std::vector<NormalizedBBox>* prior_bboxes,
                    std::vector<std::vector<float>>* prior_variances) {
    prior_bboxes->clear();
    prior_variances->clear();
    const int count = std::max(num_priors, 0);
    prior_bboxes->reserve(count);
    prior_variances->reserve(count);
    // Variances begin after the corners of all priors. With 3 priors, prior 1 has its corners at 4
    // and its variances at 12 + 4 = 16, so a num_priors below the real count would read corners as
    // variances.
    const T* variances = prior_data + static_cast<ptrdiff_t>(count) * 4;
    for (int i = 0; i < count; ++i) {
        NormalizedBBox bbox = ReadCorners(prior_data + static_cast<ptrdiff_t>(i) * 4);
        SetNormalizedSize(&bbox);
        prior_bboxes->push_back(bbox);
        const T* v = variances + static_cast<ptrdiff_t>(i) * 4;
        prior_variances->push_back(
            {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])});
    }
}

template <typename T>
void GetDetectionResults(const T* det_data, int num_det, int background_label_id, ItemLabelBBox* all_detections) {
    all_detections->clear();
    for (int i = 0; i < num_det; ++i) {
        const T* record = det_data + static_cast<ptrdiff_t>(i) * 7;
        const int item = static_cast<int>(record[0]);
        // A -1 item is passed over and the scan goes on, unlike the item-label form of
        // GetGroundTruth, which stops there.
        if (item == -1) {
            continue;
        }
        NormalizedBBox bbox = ReadCorners(record + 3);
        bbox.set_score(static_cast<float>(record[2]));
        SetNormalizedSize(&bbox);
        (*all_detections)[item][static_cast<int>(record[1])].push_back(bbox);
    }
}

// The template bodies live in this source, so other sources can link only against the types
// instantiated here. A new gatherer needs a line in the macro, and a new element type a further
// use of it.
#define KRN_INSTANTIATE_GATHERERS(T)                                                                                \
    template void GetGroundTruth<T>(const T*, int, int, bool, ItemBBox*);                                           \
    template void GetGroundTruth<T>(const T*, int, int, bool, ItemLabelBBox*);                                      \
    template void GetLocPredictions<T>(const T*, int, int, int, bool, std::vector<LabelBBox>*);                     \
    template void GetConfidenceScores<T>(const T*, int, int, int, std::vector<LabelScore>*);                        \
    template void GetConfidenceScores<T>(const T*, int, int, int, bool, std::vector<LabelScore>*);                  \
    template void OSGetConfidenceScores<T>(const T*, const T*, int, int, int, std::vector<LabelScore>*, float);     \
    template void GetMaxConfidenceScores<T>(const T*, int, int, int, int, MultiBoxLossParameter_ConfLossType,       \
                                            std::vector<std::vector<float>>*);                                      \
    template void GetPriorBBoxes<T>(const T*, int, std::vector<NormalizedBBox>*, std::vector<std::vector<float>>*); \
    template void GetDetectionResults<T>(const T*, int, int, ItemLabelBBox*);

KRN_INSTANTIATE_GATHERERS(float)
KRN_INSTANTIATE_GATHERERS(double)
#undef KRN_INSTANTIATE_GATHERERS

void MatchBBox(const std::vector<NormalizedBBox>& gt_bboxes, const std::vector<NormalizedBBox>& pred_bboxes, int label,
               MultiBoxLossParameter_MatchType match_type, float overlap_threshold, std::vector<int>* match_indices,
               std::vector<float>* match_overlaps) {
    const int num_pred = static_cast<int>(pred_bboxes.size());
    // Both outputs are filled before the early return, so without ground truth each prediction
    // still reads -1 and 0.
    match_indices->assign(num_pred, -1);
    match_overlaps->assign(num_pred, 0.0f);

    std::vector<int> gt_indices;
    for (int i = 0; i < static_cast<int>(gt_bboxes.size()); ++i) {
        // From here on j counts the selected boxes, and gt_indices leads back to the caller's
        // index. Labels 1, 2, 1 with label 1 give gt_indices {0, 2}, so j = 1 means box 2.
        if (label == -1 || gt_bboxes[i].label() == label) {
            gt_indices.push_back(i);
        }
    }
    const int num_gt = static_cast<int>(gt_indices.size());
    if (num_gt == 0) {
        return;
    }

    std::map<int, std::map<int, float>> overlaps;
    for (int i = 0; i < num_pred; ++i) {
        for (int j = 0; j < num_gt; ++j) {
            const float overlap = JaccardOverlap(pred_bboxes[i], gt_bboxes[gt_indices[j]]);
            // The best overlap is noted even if the prediction is never matched; a match later
            // replaces it with the overlap of the matched pair. Pairs at or below the minimum get
            // no entry, so a prediction may have no row at all.
            if (overlap > kMinMatchOverlap) {
                (*match_overlaps)[i] = std::max((*match_overlaps)[i], overlap);
                overlaps[i][j] = overlap;
            }
        }
    }

    // Bipartite: repeatedly match the globally best remaining pair; the first
    // pair found wins a tie.
    std::vector<int> gt_pool(num_gt);
    for (int j = 0; j < num_gt; ++j) {
        gt_pool[j] = j;
    }
    // Suppose prediction 0 overlaps truth 0 by 0.6 and truth 1 by 0.5, and prediction 1 overlaps
    // truth 0 by 0.7. The first round pairs prediction 1 with truth 0, the second gives prediction
    // 0 truth 1, and its overlap drops from 0.6 to 0.5. The threshold plays no part here. Each
    // round removes one truth, so the loop ends.
    while (!gt_pool.empty()) {
        int best_pred = -1;
        size_t best_pos = 0;
        float best_value = -1.0f;
        for (const auto& row : overlaps) {
            const int i = row.first;
            if ((*match_indices)[i] != -1) {
                continue;
            }
            for (size_t pos = 0; pos < gt_pool.size(); ++pos) {
                const auto hit = row.second.find(gt_pool[pos]);
                if (hit != row.second.end() && hit->second > best_value) {
                    best_pred = i;
                    best_pos = pos;
                    best_value = hit->second;
                }
            }
        }
        // The truths still in the pool overlap no free prediction, so they stay unmatched.
        if (best_pred == -1) {
            break;
        }
        (*match_indices)[best_pred] = gt_indices[gt_pool[best_pos]];
        (*match_overlaps)[best_pred] = best_value;
        // Erasing keeps the order of the remaining entries, on which the tie rule depends.
        gt_pool.erase(gt_pool.begin() + best_pos);
    }

    // This must follow the bipartite loop, because it takes the entries still at -1 as free.
    MatchBBoxPostProcess(overlaps, match_indices, match_type, match_overlaps, gt_indices, num_gt, overlap_threshold);
}

void MatchBBoxPostProcess(std::map<int, std::map<int, float>>& overlaps, std::vector<int>* match_indices,
                          MultiBoxLossParameter_MatchType match_type, std::vector<float>* match_overlaps,
                          std::vector<int>& gt_indices, int num_gt, float overlap_threshold) {
    if (match_type != MultiBoxLossParameter_MatchType_PER_PREDICTION) {
        return;
    }
    for (const auto& row : overlaps) {
        const int i = row.first;
        if ((*match_indices)[i] != -1) {
            continue;
        }
        int best_gt = -1;
        float best_value = -1.0f;
        for (int j = 0; j < num_gt; ++j) {
            const auto hit = row.second.find(j);
            // No pool is kept here, so several predictions may take the same ground truth,
            // including one already matched. On equal overlaps the lowest j wins.
            if (hit != row.second.end() && hit->second >= overlap_threshold && hit->second > best_value) {
                best_gt = j;
                best_value = hit->second;
            }
        }
        if (best_gt != -1) {
            (*match_indices)[i] = gt_indices[best_gt];
            (*match_overlaps)[i] = best_value;
        }
    }
}

void CumSum(const std::vector<std::pair<float, int>>& pairs, std::vector<int>* cumsum) {
    std::vector<std::pair<float, int>> sorted = pairs;
    // A copy is sorted, leaving the caller's list as it was, and pairs that rank equal keep their
    // input order. Scores 0.9, 0.7, 0.8 with flags 1, 1, 0 give the sums 1, 1, 2.
    std::stable_sort(sorted.begin(), sorted.end(), SortScorePairDescend<int>);
    cumsum->clear();
    cumsum->reserve(sorted.size());
    int sum = 0;
    for (const auto& pair : sorted) {
        sum += pair.second;
        cumsum->push_back(sum);
    }
}

void ComputeAP(const std::vector<std::pair<float, int>>& tp, int num_pos, const std::vector<std::pair<float, int>>& fp,
               std::string ap_version, std::vector<float>* prec, std::vector<float>* rec, float* ap) {
    const float eps = 1e-6f;
    const int n = static_cast<int>(tp.size());
    prec->clear();
    rec->clear();
    *ap = 0.0f;
    // Leaving here keeps the curves empty and ap at 0, and spares the code below a division by
    // zero positives and a back() on an empty vector.
    if (n == 0 || num_pos == 0) {
        return;
    }

    std::vector<int> tp_cumsum;
    std::vector<int> fp_cumsum;
    // The lists are sorted separately, so both need the same scores in the same order for position
    // i to mean the same detection in each.
    CumSum(tp, &tp_cumsum);
    CumSum(fp, &fp_cumsum);
    prec->resize(n);
    rec->resize(n);
    // Complementary flags make the two sums add up to i + 1, so the divisor is not 0. Sorted hits
    // 1, 0, 1 with num_pos 2 give precision 1, 0.5, 0.667 and recall 0.5, 0.5, 1.
    for (int i = 0; i < n; ++i) {
        (*prec)[i] = static_cast<float>(tp_cumsum[i]) / static_cast<float>(tp_cumsum[i] + fp_cumsum[i]);
        (*rec)[i] = static_cast<float>(tp_cumsum[i]) / static_cast<float>(num_pos);
    }

    if (ap_version == "11point") {
        std::vector<float> max_precs(11, 0.0f);
        int start_idx = n - 1;
        // Level j collects the best precision at recall j / 10 or more, walking back from the end.
        // On falling below the level, the maximum passes to level j - 1 and the walk resumes
        // there. If it reaches the front without a break, the first detection was a hit with
        // precision 1, which lower levels find again themselves. Precision 1, 0.5, 0.667 at recall
        // 0.5, 0.5, 1 gives 0.667 on levels 10 to 6 and 1 on 5 to 0, so ap is 0.848.
        for (int j = 10; j >= 0; --j) {
            for (int i = start_idx; i >= 0; --i) {
                if ((*rec)[i] < j / 10.) {
                    start_idx = i;
                    if (j > 0) {
                        max_precs[j - 1] = max_precs[j];
                    }
                    break;
                }
                if (max_precs[j] < (*prec)[i]) {
                    max_precs[j] = (*prec)[i];
                }
            }
        }
        for (int j = 10; j >= 0; --j) {
            *ap += max_precs[j] / 11;
        }
    } else if (ap_version == "MaxIntegral") {
        float cur_rec = rec->back();
        float cur_prec = prec->back();
        // Going backwards, cur_prec is the best precision at this recall or higher, and each
        // recall step is weighted with it. The term after the loop covers recall from 0 to the
        // first point. Sorted hits 0, 1, 1 with two positives give 0.667, where Integral gives
        // 0.583.
        for (int i = n - 2; i >= 0; --i) {
            cur_prec = std::max((*prec)[i], cur_prec);
            if (std::fabs(cur_rec - (*rec)[i]) > eps) {
                *ap += cur_prec * std::fabs(cur_rec - (*rec)[i]);
            }
            cur_rec = (*rec)[i];
        }
        *ap += cur_rec * cur_prec;
    } else if (ap_version == "Integral") {
        float prev_rec = 0.0f;
        for (int i = 0; i < n; ++i) {
            // A false positive leaves recall unchanged and adds no area. Each step uses the
            // precision at its own point, without the running maximum.
            if (std::fabs((*rec)[i] - prev_rec) > eps) {
                *ap += (*prec)[i] * std::fabs((*rec)[i] - prev_rec);
            }
            prev_rec = (*rec)[i];
        }
    }
}

}  // namespace krni
