/*
 * Turns raw location, confidence and prior values into final detection rows. The main path checks
 * the input sizes, unpacks the inputs into per-image maps keyed by label, decodes the boxes
 * against the priors, then runs suppression per class and, if a limit is set, a cut across the
 * classes of each image. The steps hand on indices into the decoded boxes and scores rather than
 * copies, so those maps must stay unchanged until DealOutput has resolved the indices into rows.
 * Boxes shared by all classes sit under label -1, a key that the suppression and the writing step
 * must agree on.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "krn/core/macro.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_detection.h"

namespace krni {

namespace {

// Floats per output row. It scales both the write offsets and a capacity given in rows, so it has
// to match the number of values DealOutput stores for a detection.
constexpr int kRowValues = 7;

// Multiplies in 64 bits and takes a negative extent as zero. Otherwise two negative extents would
// yield a positive size: -2 and -3 give 0 here, not 6.
int64_t Product(int64_t a, int64_t b, int64_t c = 1, int64_t d = 1) {
    return std::max<int64_t>(a, 0) * std::max<int64_t>(b, 0) * std::max<int64_t>(c, 0) * std::max<int64_t>(d, 0);
}

// Any code other than 1 or 2, zero and negatives included, falls through to corner-size decoding,
// so an unknown code raises no error.
PriorBoxParameter_CodeType CodeTypeOf(int code_type) {
    if (code_type == 1) return PriorBoxParameter_CodeType_CORNER;
    if (code_type == 2) return PriorBoxParameter_CodeType_CENTER_SIZE;
    return PriorBoxParameter_CodeType_CORNER_SIZE;
}

// Keeps the keep_top_k best of the image's kept indices, rebuilt per label in
// descending score order.
void KeepTopK(const LabelScore& conf_scores, int keep_top_k, std::map<int, std::vector<int>>* indices) {
    // Each entry pairs a score with its (label, index), so boxes of different labels compete in
    // one list.
    std::vector<std::pair<float, std::pair<int, int>>> score_index_pairs;
    for (const auto& label_indices : *indices) {
        const int label = label_indices.first;
        const auto scores = conf_scores.find(label);
        if (scores == conf_scores.end()) {
            LOGE("Could not find location predictions for %d\n", label);
            continue;
        }
        for (int idx : label_indices.second) {
            score_index_pairs.emplace_back(scores->second[idx], std::make_pair(label, idx));
        }
    }
    // Stable, so equal scores stay in the order gathered above, where lower labels come first.
    std::stable_sort(score_index_pairs.begin(), score_index_pairs.end(), SortScorePairDescend<std::pair<int, int>>);
    // The cast needs a non-negative limit, which the caller tests before calling. With a limit of
    // 2, scores 0.9 and 0.4 under label 1 and 0.6 under label 2 leave one index under each label.
    score_index_pairs.resize(std::min<size_t>(score_index_pairs.size(), static_cast<size_t>(keep_top_k)));

    std::map<int, std::vector<int>> kept;
    for (const auto& pair : score_index_pairs) {
        kept[pair.second.first].push_back(pair.second.second);
    }
    // A label that lost all its indices has no entry in the new map.
    indices->swap(kept);
}

}  // namespace

// Compares element totals, not single extents, so a differently shaped blob passes if it holds
// enough values. The rank tests come first because the extents are indexed right after them.
Status DetectionOutputInputsFit(const std::vector<Blob*>& inputs, const DetectionOutputLayerParam& param) {
    if (inputs.size() < 3 || inputs[0]->GetBlobDesc().dims.empty() || inputs[2]->GetBlobDesc().dims.size() < 3) {
        return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
    }
    const int num = inputs[0]->GetBlobDesc().dims[0];
    const int num_priors = inputs[2]->GetBlobDesc().dims[2] / 4;
    const int num_loc_classes = param.share_location ? 1 : param.num_classes;
    // Input 0 also holds a value per image, so its first extent cannot ask
    // for per-image containers of a size no data backs.
    const int64_t loc_values = Product(num, num_priors, num_loc_classes, 4);
    // For 2 images, a prior extent of 400 (100 priors), 21 classes and shared locations, input 0
    // needs 800 values, input 1 4200, input 2 800 and input 3 400.
    const bool fit = BlobElementCount(inputs[0]) >= std::max<int64_t>(loc_values, num) &&
                     BlobElementCount(inputs[1]) >= Product(num, num_priors, param.num_classes) &&
                     BlobElementCount(inputs[2]) >= Product(num_priors, 8) &&
                     (inputs.size() < 4 || BlobElementCount(inputs[3]) >= Product(num, num_priors, 2)) &&
                     (inputs.size() < 5 || BlobElementCount(inputs[4]) >= loc_values);
    if (!fit) {
        LOGE("detection output inputs hold fewer values than %d images of %d priors and %d classes address\n", num,
             num_priors, param.num_classes);
        return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer inputs hold fewer values than their layouts address");
    }
    return Status();
}

Status NaiveDetectionOutput(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                            DetectionOutputLayerParam* param, int capacity) {
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
    }
    // Has to follow the null test, since it dereferences the record, and precede the unpacking
    // below, which reads as many values as these counts imply.
    RETURN_ON_NEQ(DetectionOutputInputsFit(inputs, *param), KRN_OK);
    const int num = inputs[0]->GetBlobDesc().dims[0];
    const int num_classes = param->num_classes;
    const int num_loc_classes = param->share_location ? 1 : num_classes;
    const int num_priors = inputs[2]->GetBlobDesc().dims[2] / 4;

    std::vector<LabelBBox> arm_loc_preds;
    // The first-stage locations are unpacked only when input 4 exists; the same test further down
    // picks the decoder that takes them.
    if (inputs.size() >= 5) {
        GetLocPredictions(BlobData<const float>(inputs[4]), num, num_priors, num_loc_classes, param->share_location,
                          &arm_loc_preds);
    }
    std::vector<LabelBBox> all_loc_preds;
    GetLocPredictions(BlobData<const float>(inputs[0]), num, num_priors, num_loc_classes, param->share_location,
                      &all_loc_preds);

    std::vector<LabelScore> all_conf_scores;
    if (inputs.size() >= 4) {
        OSGetConfidenceScores(BlobData<const float>(inputs[1]), BlobData<const float>(inputs[3]), num, num_priors,
                              num_classes, &all_conf_scores, 0.1f);
    } else {
        GetConfidenceScores(BlobData<const float>(inputs[1]), num, num_priors, num_classes, &all_conf_scores);
    }

    std::vector<NormalizedBBox> prior_bboxes;
    std::vector<std::vector<float>> prior_variances;
    GetPriorBBoxes(BlobData<const float>(inputs[2]), num_priors, &prior_bboxes, &prior_variances);

    const PriorBoxParameter_CodeType code_type = CodeTypeOf(param->code_type);
    std::vector<LabelBBox> all_decode_bboxes;
    if (inputs.size() >= 5) {
        CasRegDecodeBBoxesAll(all_loc_preds, prior_bboxes, prior_variances, num, param->share_location, num_loc_classes,
                              param->background_label_id, code_type, param->variance_encoded_in_target, false,
                              &all_decode_bboxes, arm_loc_preds);
    } else {
        DecodeBBoxesAll(all_loc_preds, prior_bboxes, prior_variances, num, param->share_location, num_loc_classes,
                        param->background_label_id, code_type, param->variance_encoded_in_target, false,
                        &all_decode_bboxes);
    }

    // Total over all images of the indices left in all_indices. DealOutput sizes the output from
    // it, so the two must be changed together.
    int num_kept = 0;
    // A negative count would turn into a huge unsigned size, hence the clamp.
    std::vector<std::map<int, std::vector<int>>> all_indices(std::max(num, 0));
    for (int i = 0; i < num; ++i) {
        const LabelBBox& decode_bboxes = all_decode_bboxes[i];
        const LabelScore& conf_scores = all_conf_scores[i];
        std::map<int, std::vector<int>>& indices = all_indices[i];
        int num_det = 0;
        for (int c = 0; c < num_classes; ++c) {
            // A background label outside 0 to num_classes - 1 matches no class, so then every
            // class is processed.
            if (c == param->background_label_id) {
                continue;
            }
            const auto scores = conf_scores.find(c);
            if (scores == conf_scores.end()) {
                LOGE("Could not find confidence predictions for label %d\n", c);
                continue;
            }
            const int label = param->share_location ? -1 : c;
            const auto bboxes = decode_bboxes.find(label);
            if (bboxes == decode_bboxes.end()) {
                LOGE("Could not find location predictions for label %d\n", label);
                continue;
            }
            // Suppression sees one class at a time, so boxes of different classes do not remove
            // each other. The indices it leaves refer to both the box and the score vector of this
            // label.
            ApplyNMSFast(bboxes->second, scores->second, param->confidence_threshold, param->nms_threshold, param->eta,
                         param->top_k, &indices[c]);
            num_det += static_cast<int>(indices[c].size());
        }
        // A negative keep_top_k means no limit. With 120, 60 and 40 boxes kept in three classes, a
        // limit of 200 cuts 220 down to 200, while -1 adds all 220.
        if (param->keep_top_k >= 0 && num_det > param->keep_top_k) {
            KeepTopK(conf_scores, param->keep_top_k, &indices);
            num_kept += param->keep_top_k;
        } else {
            num_kept += num_det;
        }
    }

    return DealOutput(outputs[0], num_kept, num, all_conf_scores, all_decode_bboxes, all_indices, param, capacity);
}

Status DealOutput(Blob* output, int num_kept, int num, const std::vector<LabelScore>& all_conf_scores,
                const std::vector<LabelBBox>& all_decode_bboxes,
                const std::vector<std::map<int, std::vector<int>>>& all_indices, DetectionOutputLayerParam* param,
                int capacity) {
    // A reference into the blob's own descriptor, so assigning dims[2] below resizes the output
    // that the caller sees.
    DimsVector& dims = output->GetBlobDesc().dims;
    if (dims.size() < 3) {
        return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
    }
    const bool checked = capacity >= 0;
    // Room in floats. Without a capacity it is the largest 64-bit value, so the minimum taken in
    // the fills is then the blob's own element count.
    const int64_t room = checked ? static_cast<int64_t>(capacity) * kRowValues : INT64_MAX;
    float* data = BlobData<float>(output);
    std::fill(data, data + std::min(BlobElementCount(output), room), 0.0f);

    // With nothing kept, one row per image is still reported. Two images without detections give
    // two rows that start with 0 and 1 and hold -1 in the other six places.
    const int rows = num_kept != 0 ? num_kept : std::max(num, 0);
    if (checked && rows > capacity) {
        LOGE("detection output exceeds its capacity of %d rows\n", capacity);
    }
    dims[2] = checked ? std::min(rows, capacity) : rows;
    if (num_kept == 0) {
        std::fill(data, data + std::min(BlobElementCount(output), room), -1.0f);
        for (int i = 0; i < num && i < dims[2]; ++i) {
            data[static_cast<int64_t>(i) * kRowValues] = static_cast<float>(i);
        }
    }

    int64_t row = 0;
    // Bounded by the shortest of the per-image containers, so an index i is valid in each of them.
    const size_t num_images = std::min(
        {static_cast<size_t>(std::max(num, 0)), all_indices.size(), all_conf_scores.size(), all_decode_bboxes.size()});
    for (size_t i = 0; i < num_images; ++i) {
        const LabelScore& conf_scores = all_conf_scores[i];
        const LabelBBox& decode_bboxes = all_decode_bboxes[i];
        // The map iterates labels in ascending order, so rows are grouped by image, then by label,
        // then follow the order of the kept indices.
        for (const auto& label_indices : all_indices[i]) {
            const int label = label_indices.first;
            const auto scores = conf_scores.find(label);
            if (scores == conf_scores.end()) {
                LOGE("Could not find confidence predictions for %d\n", label);
                continue;
            }
            const int loc_label = param->share_location ? -1 : label;
            const auto bboxes = decode_bboxes.find(loc_label);
            if (bboxes == decode_bboxes.end()) {
                LOGE("Could not find location predictions for %d\n", loc_label);
                continue;
            }
            for (int idx : label_indices.second) {
                // Ends the whole write, not just this label. Truncation still returns success, and
                // dims[2] was already capped to the same number of rows.
                if (checked && row >= capacity) {
                    return Status();
                }
                const NormalizedBBox& bbox = bboxes->second[idx];
                float* out = data + row * kRowValues;
                out[0] = static_cast<float>(i);
                out[1] = static_cast<float>(label);
                out[2] = scores->second[idx];
                out[3] = bbox.xmin();
                out[4] = bbox.ymin();
                out[5] = bbox.xmax();
                out[6] = bbox.ymax();
                ++row;
            }
        }
    }
    return Status();
}

}  // namespace krni
